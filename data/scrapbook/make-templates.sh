#!/bin/sh
# Draws the scrapbook page templates installed with the program (run from this folder with
# ImageMagick). Colour templates mark their photo areas in magenta (255, 0, 255); a template
# with alpha gives each pixel's photo weight in its alpha channel (0 the page, 255 the photo).
# A slot file "<name>.ini" beside a template lists its areas instead, one "left top right
# bottom" per line: the panorama's three magenta panels become one photo across the bars.
set -e
convert -size 1200x800 xc:'#f4ecd8' -fill '#8b6f47' \
    -draw "rectangle 70,90 570,710" -draw "rectangle 630,90 1130,710" -fill '#ff00ff' \
    -draw "rectangle 80,100 560,700" -draw "rectangle 640,100 1120,700" \
    -type TrueColor PNG24:"Two Photos.png"
convert -size 1200x900 xc:'#dfe7ef' -fill '#c9d3dd' \
    -draw "translate 610,465 rotate -6 rectangle -400,-310 400,330" -fill white \
    -draw "translate 600,450 rotate -6 rectangle -400,-310 400,330" \
    \( -size 1200x900 xc:black -fill white \
       -draw "translate 600,430 rotate -6 rectangle -360,-270 360,270" -blur 0x3 \) \
    -alpha off -compose CopyOpacity -composite PNG32:"Tilted Print.png"
convert -size 1500x600 xc:'#202020' -fill '#ff00ff' -draw "rectangle 60,60 1440,540" \
    -fill '#202020' -draw "rectangle 515,60 524,540" -draw "rectangle 975,60 984,540" \
    -type TrueColor PNG24:"Panorama.png"
printf '60 60 1441 541\n' > Panorama.ini
