// The SSH door's host key: an Ed25519 key made at the first start in the server's state folder,
// readable by the server's user alone, and kept, so that players can check it once.
#pragma once
#include <string>

namespace tolv {

// Makes the key at path when there is none (with its public half at path + ".pub" for
// ssh-keygen -lf), or checks the one there: a regular file of this user's, mode 0600 or
// stricter, holding an Ed25519 key. Two servers starting at once end with one key. False with
// why in error.
bool EnsureSshHostKey(const std::string& path, std::string& error);

}  // namespace tolv
