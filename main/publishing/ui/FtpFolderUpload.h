// Puts a set of local files (a generated gallery, an album's pictures) on the user's FTP
// account, the one entry through which the publishing tools upload.
#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

// Uploads files (paths as the file system gave them), which lie in or below localBase, to
// remoteFolder below the account's server root, keeping their folders relative to localBase.
// The account is the one of the FTP page (read afresh at every attempt); when none is set,
// or the server cannot be reached, refuses the login or has no such folder, the user is offered
// the FTP page and the upload is tried again after OK there. The upload runs on a worker
// behind a progress window with Cancel; the window's thread goes on meanwhile. Once every file
// is on the server, the window says so while the server's goodbye is awaited, and a Cancel then
// only ends that wait: the upload is complete. After a complete upload with the account's web
// address and page set, offers to open page in the browser and copies its address to the
// clipboard. Every failure is told here, and so is a cancel before the files were all sent.
// True after a complete upload.
bool UploadFolderToFtp(QWidget* owner, const std::vector<std::string>& files,
                       const std::string& localBase, const std::string& remoteFolder,
                       const std::string& page);

// Asks for the password of user at server when no keyring can keep it (keyringSilent: one is
// there but does not answer, which the prompt says); none when cancelled. The upload calls it
// on the window's thread.
std::optional<std::string> AskFtpPassword(QWidget* owner, const std::string& user,
                                          const std::string& server, bool keyringSilent = false);

// The address the folder upload offers after a complete upload: "http://", the account's web
// address, the last part of the remote folder and the page, with one "/" between each.
std::string FtpUploadAddress(const std::string& matchingUrl, const std::string& remoteFolder,
                             const std::string& page);
