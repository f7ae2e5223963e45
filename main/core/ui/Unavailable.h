// What a command says while the window it opens is not part of this version yet.
#pragma once

#include <string>

class QWidget;

// Shows that the named feature ("The image browser") is not available yet.
void ShowUnavailable(const std::string& feature, QWidget* owner = nullptr);
