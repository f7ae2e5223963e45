// The passwords earlier versions kept in the settings, scrambled (no better than plain text):
// the FTP account's, the mail server's and the Zenphoto gallery's, each under "Password" in its
// section. Moving them puts each into the desktop's keyring under the account its section
// names and removes it from the settings; one the keyring does not take stays where it was, so
// that it is moved once a keyring answers (every use of the account moves it too).
//
// Talks to the keyring and may wait for it: call it from a worker.
#pragma once

struct OldPasswordsMoved
{
    int moved = 0;  // now in the keyring and gone from the settings
    int kept = 0;   // the keyring did not take them: still in the settings
};

OldPasswordsMoved MoveOldPasswordsToKeyring();
