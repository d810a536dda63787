/*
 * Prepares the files a server keeps in its data folder: the database file's permissions, the
 * signing key and the owner's rules. New key and rules text is written to a temporary file in the
 * same folder, flushed, and then given its final name in one step, so a crash cannot leave a
 * half-written file under that name. The key is linked in, which never replaces an existing one,
 * while the rules are renamed over the old. The folder must exist before the other functions write
 * in it, so MakeDataFolder comes first.
 */
#include "dbserver/DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dbserver/Random.h"
#include "dbserver/Rules.h"

namespace dbserver {

namespace {

// Reads errno as it stands at the call, so any system call made between the failure and this one
// may change the reason reported.
std::string Why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes sure what reached the folder's entries (a new file's name) is on the disk.
void SyncFolder(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// write may take only part of the data: of 65 bytes it might accept 40, and the next round sends
// the other 25 from offset 40. An interrupted call is repeated; a result of 0 counts as failure so
// the loop cannot spin. Empty text succeeds without a write.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Absent is kept apart from Failed because only a missing key may lead to a new one. Treating an
// unreadable key as missing would end every player's sign-in.
enum class ReadResult { Read, Absent, Failed };

ReadResult ReadKey(const std::string& file, const LogFn& log, std::string& key,
                   std::string& error) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Absent;
        error = Why("cannot read the signing key " + file);
        return ReadResult::Failed;
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file checked is the very one read
    // below, even if the name is given to another file meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "the signing key " + file + " is not a file";
        return ReadResult::Failed;
    }
    // 077 picks out the group and other bits: 0644 leaves 044 and is tightened, 0600 leaves 0 and
    // is not. fchmod stands before the test of log so that the mode changes even when nobody
    // listens.
    if ((st.st_mode & 077) != 0 && fchmod(fd, 0600) == 0 && log)
        log("dbserver: " + file + " was open to others; now only its owner may read it");
    std::string text;
    char buffer[256];
    bool failed = false;
    while (text.size() <= 1024) {  // a key is 65 bytes; anything much longer is not one
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file and a negative count an error; both end the loop, but only
        // the second sets failed.
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (failed) {
        error = Why("cannot read the signing key " + file);
        return ReadResult::Failed;
    }
    // The stored key ends in a newline, so its 65 bytes become 64 here. Spaces and carriage
    // returns left by an editor go too, but only at the end.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.size() != SIGNING_KEY_BYTES * 2 || !FromHex(text, key)) {
        error = "the signing key " + file + " is not " + std::to_string(SIGNING_KEY_BYTES * 2) +
                " hex digits; remove it to sign everyone out and make a new one";
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

}  // namespace

bool MakeDataFolder(const std::string& dir, std::string& error) {
    if (dir.empty()) {
        error = "no data folder given";
        return false;
    }
    // Makes one level at each slash and the last at the end of the text: "/var/lib/db" tries
    // "/var", "/var/lib", then "/var/lib/db". Starting at 1 skips the leading slash, which would
    // give an empty name. Folders already there keep their mode.
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = Why("cannot make the data folder " + part);
            return false;
        }
    }
    // mkdir reports EEXIST for a plain file too, so the loop alone does not prove that dir is a
    // folder.
    if (!IsFolder(dir)) {
        error = "the data folder " + dir + " is not a folder";
        return false;
    }
    return true;
}

// Belongs before this process opens the database: closing any descriptor of a file drops the POSIX
// locks the process holds on it, and SQLite relies on those.
bool MakeDatabasePrivate(const std::string& dir, const LogFn& log, std::string& error) {
    const std::string base = dir + "/" + DATABASE_FILE;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = base + suffix;
        // Only the main file, whose suffix is empty, is created; the other two are left for SQLite
        // to make. O_NOFOLLOW makes open fail on a symbolic link, so the mode change below cannot
        // land on a file elsewhere.
        int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (*suffix ? 0 : O_CREAT);
        int fd = open(file.c_str(), flags, 0600);
        if (fd < 0) {
            // A missing -wal or -shm is normal. For the main file ENOENT means the folder itself
            // is missing, which is an error.
            if (*suffix && errno == ENOENT) continue;
            error = Why("cannot open the database " + file);
            return false;
        }
        struct stat st {};
        bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (ok && (st.st_mode & 077) != 0) {
            ok = fchmod(fd, 0600) == 0;
            if (ok && log)
                log("dbserver: " + file + " was open to others; now only its owner may read it");
        }
        close(fd);
        if (!ok) {
            error = Why("cannot make the database " + file + " private");
            return false;
        }
    }
    return true;
}

std::optional<std::string> LoadOrCreateSigningKey(const std::string& dir, const LogFn& log,
                                                  std::string& error) {
    const std::string file = dir + "/" + SIGNING_KEY_FILE;
    std::string key;
    switch (ReadKey(file, log, key, error)) {
        case ReadResult::Read:
            return key;
        case ReadResult::Failed:
            return std::nullopt;
        case ReadResult::Absent:
            break;
    }
    auto fresh = RandomSigningKey(error);
    if (!fresh) return std::nullopt;
    // Written whole under a private name, then linked in: the key is there complete or not at
    // all, and a server starting at the same moment keeps the first one made.
    std::string temp = file + ".XXXXXX";
    // mkstemp replaces the X's in place, so temp then holds the real name for link and unlink. It
    // sits beside the final file because a hard link cannot cross file systems.
    int fd = mkstemp(temp.data());  // mode 0600
    if (fd < 0) {
        error = Why("cannot make the signing key in " + dir);
        return std::nullopt;
    }
    bool written = WriteAll(fd, ToHex(*fresh) + "\n") && fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when writing
    // failed.
    written = close(fd) == 0 && written;
    // link refuses to replace an existing name, unlike rename. EEXIST therefore means another
    // server made its key first, and that counts as success.
    if (!written || (link(temp.c_str(), file.c_str()) != 0 && errno != EEXIST)) {
        error = Why("cannot write the signing key " + file);
        unlink(temp.c_str());
        return std::nullopt;
    }
    unlink(temp.c_str());
    SyncFolder(dir);
    // Reads the file back instead of returning fresh: if two servers raced, both must sign with
    // the key that got the name. ReadKey sets no error for Absent, hence the message added below.
    if (ReadKey(file, log, key, error) != ReadResult::Read) {
        if (error.empty()) error = "the signing key " + file + " vanished as it was made";
        return std::nullopt;
    }
    if (log) log("dbserver: made a new signing key in " + file);
    return key;
}

// The result is 32 raw bytes, not hex, and may contain zeros, so it must be handled by its length
// and not as a C string.
std::optional<std::string> RandomSigningKey(std::string& error) {
    std::string key(SIGNING_KEY_BYTES, '\0');
    if (!RandomBytes(key.data(), key.size())) {
        error = "no randomness for a signing key";
        return std::nullopt;
    }
    return key;
}

bool KeepRulesFile(const std::string& dir, const std::string& text, std::string& error) {
    const std::string file = dir + "/" + RULES_FILE;
    std::string temp = file + ".XXXXXX";
    int fd = mkstemp(temp.data());  // mode 0600
    if (fd < 0) {
        error = Why("cannot write the rules in " + dir);
        return false;
    }
    bool written = WriteAll(fd, text) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    // rename swaps the new rules in for any old ones in one step; if it fails, the old file stays
    // as it was. The fsync above comes first so that the name never points at text not yet on the
    // disk.
    if (!written || rename(temp.c_str(), file.c_str()) != 0) {
        error = Why("cannot write the rules " + file);
        unlink(temp.c_str());
        return false;
    }
    SyncFolder(dir);
    return true;
}

std::optional<std::string> ReadRulesFile(const std::string& dir, std::string& error) {
    const std::string file = dir + "/" + RULES_FILE;
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file leaves error untouched, so a caller must pass it in empty to tell "no
        // rules" from "unreadable". An empty file is different again: it gives an empty text.
        if (errno != ENOENT) error = Why("cannot read the rules " + file);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    // An overlong file comes back cut off but still longer than MAX_RULES_BYTES, by at most one
    // buffer, so its size alone shows that it is too long. A text of exactly the cap gets one more
    // read to find its end.
    while (text.size() <= MAX_RULES_BYTES) {  // longer cannot load; read just past the cap
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Why("cannot read the rules " + file);
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

}  // namespace dbserver
