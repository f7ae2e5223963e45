// Another user's files as a user meets them, for tests run by root (as CI runs them): files and
// folders are given to one user (nobody), and for the length of a scope this whole process, every
// thread, is a third user who may read them but not change them.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// The owner of the other user's files, and the user the program runs as meanwhile.
inline constexpr uid_t kOwnerUser = 65534;
inline constexpr uid_t kActingUser = 4242;

// Gives path to the owner (file or folder, not following a link). False when it could not.
inline bool GiveToOwner(const std::string& path)
{
    return ::lchown(path.c_str(), kOwnerUser, kOwnerUser) == 0;
}

// Real and effective ids are the acting user's while the object lives; the saved ones stay
// root's, so that the end of the scope makes the process root again. The system applies the
// change to every thread of the process, workers included.
class ActingAsAnotherUser
{
public:
    ActingAsAnotherUser()
    {
        m_holds = ::setresgid(kActingUser, kActingUser, 0) == 0 &&
                  ::setresuid(kActingUser, kActingUser, 0) == 0;
    }
    ~ActingAsAnotherUser()
    {
        // The user first: only root may give the group back.
        (void)::setresuid(0, 0, 0);
        (void)::setresgid(0, 0, 0);
    }
    ActingAsAnotherUser(const ActingAsAnotherUser&) = delete;
    ActingAsAnotherUser& operator=(const ActingAsAnotherUser&) = delete;

    bool Holds() const { return m_holds && ::geteuid() == kActingUser; }

private:
    bool m_holds = false;
};

}  // namespace testsupport
