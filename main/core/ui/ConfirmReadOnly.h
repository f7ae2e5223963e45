// The question before read-only files are changed.
#pragma once

#include <string>
#include <vector>

class QWidget;

// At the first read-only file of files asks once (IDS_CONFIRM_CLEAR_READ_ONLY, Yes/No/Cancel,
// rememberable) whether read-only files may be changed. Yes appends every read-only file to
// collected; then every file of collected has its read-only attribute cleared. False on Cancel,
// before anything changed; a remembered Cancel is forgotten again so it never applies silently.
bool ConfirmClearReadOnly(const std::vector<std::string>& files,
                          std::vector<std::string>& collected, QWidget* owner);
