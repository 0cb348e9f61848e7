#pragma once
// Runs a piece of a test as a user that the permission bits of this user's files apply to. Tests
// run as root on the build machines, and root reads a file of mode 000; so as root the piece runs
// in a forked child that has dropped to the user "nobody" (uid and gid 65534), and otherwise in a
// forked child of this same user. Either way a file the test made with mode 000 is unreadable
// for the piece, and one without write bits (0444) cannot be opened for writing, deterministically.

#include <filesystem>
#include <functional>

namespace kopirel {

// Runs `body` in the child and returns its result (0-255), or -1 when the child could not be made,
// could not drop to the other user, or ended by a signal.
int runAsOtherUser(const std::function<int()>& body);

// Lets the other user reach and change `folder` (mode 0777), so that only the file modes a test
// sets stand in its way.
void openFolderToOtherUser(const std::filesystem::path& folder);

}  // namespace kopirel
