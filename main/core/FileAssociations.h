// The program as the opener of picture files, and its "browse this folder" verb.
//
// The registrations are kept in the registry as the system's shell reads them: the
// machine-wide class keys through the system helper, when the process has administrator rights
// or may ask for them (SystemHelperClient.h), the user's own choice per extension (the FileExts
// keys) always. What the user's desktop acts on is mirrored into the user's
// freedesktop files: an entry of ours that opens pictures, made the user's default for the
// extension's content type in mimeapps.list, and an entry that browses a folder, listed for
// folders but never made their default.
#pragma once

#include <string>
#include <vector>

// Every extension the program can be associated with, ".jpg" first and ".x3f" last.
const std::vector<std::string>& GetAssociationExtensions();
// The ProgID whose row holds the extension (exact, case-sensitive); empty for any other.
std::string GetProgIdForExtension(const std::string& extension);
// The index of the extension's document icon, 1 to 6; 0 for an extension of no ProgID.
int GetProgIdIconIndex(const std::string& extension);
// The content type the desktop gives files of the extension; empty when it has none (such an
// extension is associated in the registry only).
std::string GetMimeTypeForExtension(const std::string& extension);

// Whether the extension opens with the program as far as the user can see: the machine-wide
// key names our ProgID, or the user's own registration (FileExts and the desktop default) does;
// a choice of another program by the user (FileExts naming another existing ProgID, another
// default handler for the content type) wins.
bool IsFileAssociated(const std::string& extension);
// Takes the extension over, remembering its previous owners; true when anything changed.
bool SetFileAssociation(const std::string& extension);
// Gives the extension back to its previous owners; false when it was not associated with the
// program, or when it still is because a machine-wide key could not be changed without rights.
// A content type several extensions share (.jpg, .jpe, .jpeg) stays with the program as long
// as one of them is associated, since the desktop chooses by content type.
bool RestoreFileAssociation(const std::string& extension);
// SetFileAssociation for every extension of the ProgID; true when any changed.
bool AssociateProgId(const std::string& progId);
// Deletes the program's six picture classes with everything below them (uninstalling).
void RemoveProgIdKeys();
// Tells the desktop that associations changed.
void NotifyAssociationsChanged();
// SetFileAssociation again for every extension still associated with the program, so that its
// registrations name the program as it is now (the machine-wide keys only with administrator
// rights), telling the desktop when any changed; true when any changed.
bool RefreshFileAssociations();

// The folder verb: an entry "browse with lumbra" for folders. Register and Unregister return
// false when a needed write could not be made (the caller tells the user).
bool RegisterFolderVerb();
bool UnregisterFolderVerb();
bool IsFolderVerbRegistered();
