// The browser's import: pictures already on this computer sorted into the download folders by
// the download's renaming rules, run like a download so that the window that asked keeps
// answering.
#pragma once

#include <string>
#include <vector>

class QWidget;

// Moves (move) or copies the files into the download folders with the download settings as
// saved now. The run is a job of a worker of its own; its questions and its progress window come
// over owner through the download's prompts, and the progress window's Cancel ends it after the
// file in hand. Returns once the run has ended, the window's thread answering meanwhile (user
// input included); false when it was cancelled or failed. While a download or another import
// runs nothing is done and false is returned, after a message that says which.
bool RunImport(QWidget* owner, const std::vector<std::string>& files, bool move);
