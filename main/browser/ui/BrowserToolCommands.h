// The browser's tool commands seen from outside: how they start other programs (external
// editors, the file manager, the settings archive modes of our own program, web pages), the
// settings of the print-ordering service, and the print list's preparation.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Starts program with the arguments, each its own argv entry (never through a shell), in
// workingFolder (empty: ours); a program that is a folder or a web address is opened with the
// desktop's opener. True when it started. Replaceable so that tests see what would run; an
// empty function restores the real start.
using ToolProgramStarter =
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder)>;
void SetToolProgramStarter(ToolProgramStarter starter);
bool StartToolProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder);

// The print-ordering service: the files are copied into a folder of this name below the
// user's documents folder, then its order page is opened. Both are settings of section
// "Image Browser"; a folder name that is not one plain name falls back to the default.
inline constexpr char kPrintOrderFolderValue[] = "Print Order Folder";
inline constexpr char kPrintOrderFolderDefault[] = "Print Order";
inline constexpr char kPrintOrderPageValue[] = "Print Order Page";
inline constexpr char kPrintOrderPageDefault[] = "https://www.dravelux.com/lumbra/prints";
// The version history page and the tutorial launcher (in the "tutorial" folder beside the
// program).
inline constexpr char kVersionHistoryPage[] = "https://www.dravelux.com/lumbra/history";
inline constexpr char kTutorialLauncher[] = "tutorial";
// The folder below the documents folder that the print-ordering service copies into, with a
// trailing '/'; empty when there is no documents folder.
std::string GetPrintOrderFolder();

// Takes every path that is not a picture out of the list, keeping the order of the rest.
void RemoveNonImages(std::vector<std::string>& files);
