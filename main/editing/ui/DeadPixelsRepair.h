// The repair of pictures with the dead-pixel maps as the browser's command runs it: on the
// worker, under a progress window whose Cancel stops it, with its messages over the window.
#pragma once

#include <string>
#include <vector>

class QWidget;

// Repairs files with the program's maps and returns once the run has ended; the window's
// events go on meanwhile, and the progress window disables owner.
void RepairDeadPixels(const std::vector<std::string>& files, QWidget* owner);
