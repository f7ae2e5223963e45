// Shows the gallery that "gallery.xml" describes: a grid of thumbnails, page by page, beside
// the picture chosen. The description comes from the start page itself when it carries one
// (a page opened from disk may not read files beside it), else from "gallery.xml".
(function () {
  "use strict";

  function color(value, fallback) {
    var match = /^0x([0-9a-fA-F]{6})$/.exec(value || "");
    return match ? "#" + match[1] : fallback;
  }

  function number(value, fallback) {
    var n = parseInt(value, 10);
    return isNaN(n) || n < 0 ? fallback : n;
  }

  function text(element, name) {
    var child = element.getElementsByTagName(name)[0];
    return child ? child.textContent : "";
  }

  function show(xml) {
    var root = xml.documentElement;
    var viewer = document.getElementById("viewer");
    if (!root || root.nodeName !== "simpleviewer_data") {
      viewer.textContent = "The gallery description cannot be read.";
      return;
    }
    var images = Array.prototype.map.call(root.getElementsByTagName("image"), function (image) {
      return { file: text(image, "filename"), caption: text(image, "caption") };
    });
    var rows = Math.max(1, number(root.getAttribute("thumbnailRows"), 5));
    var columns = Math.max(1, number(root.getAttribute("thumbnailColumns"), 4));
    var perPage = rows * columns;
    var position = root.getAttribute("navPosition") || "left";
    var rightToLeft = root.getAttribute("navDirection") === "RTL";

    document.body.style.background = color(root.getAttribute("bgColor"), "#191919");
    document.body.style.color = color(root.getAttribute("textColor"), "#ffffff");
    viewer.textContent = "";
    viewer.className = "viewer " + position;
    viewer.style.padding = number(root.getAttribute("stagePadding"), 35) + "px";

    var thumbs = document.createElement("div");
    thumbs.className = "thumbs";
    thumbs.style.gridTemplateColumns = "repeat(" + columns + ", 47px)";
    thumbs.dir = rightToLeft ? "rtl" : "ltr";
    var stage = document.createElement("div");
    stage.className = "stage";
    var title = document.createElement("h1");
    title.textContent = root.getAttribute("title") || "";
    var picture = document.createElement("img");
    picture.style.borderColor = color(root.getAttribute("frameColor"), "#555555");
    picture.style.borderWidth = number(root.getAttribute("frameWidth"), 1) + "px";
    var caption = document.createElement("p");
    stage.appendChild(title);
    stage.appendChild(picture);
    stage.appendChild(caption);
    viewer.appendChild(thumbs);
    viewer.appendChild(stage);

    var current = 0;
    function choose(index) {
      if (!images.length) return;
      current = (index + images.length) % images.length;
      picture.src = "images/" + encodeURIComponent(images[current].file);
      picture.alt = images[current].caption;
      caption.textContent = images[current].caption;
      page(Math.floor(current / perPage));
    }

    function page(number) {
      thumbs.textContent = "";
      var first = number * perPage;
      images.slice(first, first + perPage).forEach(function (image, i) {
        var thumb = document.createElement("img");
        thumb.src = "thumbs/" + encodeURIComponent(image.file);
        thumb.alt = image.caption;
        thumb.title = image.caption;
        if (first + i === current) thumb.className = "current";
        thumb.addEventListener("click", function () { choose(first + i); });
        thumbs.appendChild(thumb);
      });
      var pages = Math.ceil(images.length / perPage);
      if (pages > 1) {
        var pager = document.createElement("div");
        pager.className = "pager";
        [["\u2039", number - 1], ["\u203a", number + 1]].forEach(function (entry) {
          var button = document.createElement("button");
          button.textContent = entry[0];
          button.disabled = entry[1] < 0 || entry[1] >= pages;
          button.addEventListener("click", function () { page(entry[1]); });
          pager.appendChild(button);
        });
        thumbs.appendChild(pager);
      }
    }

    document.addEventListener("keydown", function (event) {
      if (event.key === "ArrowRight") choose(current + (rightToLeft ? -1 : 1));
      if (event.key === "ArrowLeft") choose(current + (rightToLeft ? 1 : -1));
    });
    picture.addEventListener("click", function () { choose(current + 1); });
    if (images.length) choose(0); else page(0);
  }

  function parse(source) {
    return new DOMParser().parseFromString(source, "application/xml");
  }

  var embedded = document.getElementById("gallery-data");
  var data = embedded ? embedded.textContent.replace(/<\\\//g, "</").trim() : "";
  if (data && data.charAt(0) === "<") {
    show(parse(data));
    return;
  }
  var request = new XMLHttpRequest();
  request.open("GET", "gallery.xml");
  request.onload = function () { show(parse(request.responseText)); };
  request.onerror = function () {
    document.getElementById("viewer").textContent = "The gallery description cannot be read.";
  };
  request.send();
})();
