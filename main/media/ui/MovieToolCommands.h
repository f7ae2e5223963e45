// The browser's two movie tools on one movie, as the application links them in.
//
// Threads: UI thread only.
#pragma once

#include <string>

class QWidget;

// Movie Thumbnail: runs the thumbnail dialog over owner and stores the frame taken as the
// movie's ".thm" thumbnail, saying so when it cannot be written. True when one was stored.
bool RunSetVideoThumbnail(QWidget* owner, const std::string& movie);
// Cut Movie: runs the cut dialog over owner.
void RunCutVideo(QWidget* owner, const std::string& movie);
