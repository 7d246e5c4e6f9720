/*
 * Keeps small secrets sealed under a 32-byte key read from a key file, creating that file with a
 * random key when it is missing. open() initialises libsodium and reads the key through
 * read_key(); on a missing file it calls create_key_file() and reads again, so whichever writer
 * linked the file first supplies the key for everyone. seal() and unseal() convert between plain
 * text and the prefixed base64 of a nonce followed by the authenticated box. open() wipes the key
 * it loaded once the box holds its copy, and the destructor wipes that copy.
 */
#include "core/secret_box.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace velmaris::core {
namespace {

// Every sealed value starts with a nonce of this many bytes (24 in libsodium) and carries a tag of
// kMacBytes (16), so before encoding it is 40 bytes longer than its plain text.
constexpr std::size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMacBytes = crypto_secretbox_MACBYTES;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

using Key = std::array<std::uint8_t, SecretBox::kKeyBytes>;

// open() and from_key() call this before any other libsodium call.
Status ensure_sodium() {
    // sodium_init is thread-safe and answers 1 when it ran before.
    if (sodium_init() < 0) return fail("Failed to initialise the secret box library");
    return ok();
}

std::string errno_text(int error) { return std::system_category().message(error); }

// Owns a descriptor and closes it on scope exit, so every early return in read_key() and
// create_key_file() releases it; a negative value from a failed open or mkstemp is left alone.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Loops because write() may take fewer bytes than asked. An interrupted call is retried, and a
// zero or failing write ends the loop with false.
bool write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const auto written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads the key; nothing (with errno ENOENT) when the file is missing.
Result<std::optional<Key>> read_key(const std::filesystem::path& path) {
    // O_NOFOLLOW makes the open fail when the path is a symbolic link, and that is reported as a
    // read failure rather than as a missing file.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::optional<Key>();
        return fail(fmt::format("Failed to read the key file: {}", errno_text(errno)));
    }
    // Keys are secrets: a file that others may read is narrowed to its owner.
    struct stat info {};
    // Mode bits 077 are the group and other permissions; a failed fstat or fchmod does not stop
    // the read.
    if (::fstat(fd.get(), &info) == 0 && (info.st_mode & 077) != 0) (void)::fchmod(fd.get(), 0600);
    Key key{};
    std::size_t total = 0;
    std::uint8_t extra = 0;
    // Reads until all 32 bytes arrive or the file ends; a short file breaks out with total below
    // 32.
    while (total < key.size()) {
        const auto got = ::read(fd.get(), key.data() + total, key.size() - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(fmt::format("Failed to read the key file: {}", errno_text(errno)));
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    // The one-byte read must hit end of file. A 33-byte file fills the key and then reads one
    // extra byte, and a 31-byte file stops with total 31; both are reported as damaged after the
    // partial key is wiped.
    if (total != key.size() || ::read(fd.get(), &extra, 1) != 0) {
        sodium_memzero(key.data(), key.size());
        return fail(fmt::format("the key file {} is damaged (wrong size)", path.string()));
    }
    return std::optional<Key>(key);
}

// Writes a fresh key beside the target and links it into place, so the key
// file appears complete or not at all, and never replaces one that exists.
Status create_key_file(const std::filesystem::path& path) {
    std::error_code error;
    // Creates missing parent folders; the folder is then set to 0700 whether it was just made or
    // already existed.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail(fmt::format("Failed to create the key file: {}", error.message()));
    ::chmod(path.parent_path().c_str(), 0700);

    // The temporary file sits in the target's own folder, so link() below stays on one file
    // system; mkstemp replaces the six X characters in place.
    std::string temporary = (path.parent_path() / (path.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkstemp(temporary.data()));  // mode 0600
    if (fd.get() < 0) return fail(fmt::format("Failed to create the key file: {}", errno_text(errno)));
    Key key{};
    randombytes_buf(key.data(), key.size());
    // Write and fsync errors are saved before unlink() can overwrite errno.
    bool written = write_all(fd.get(), key.data(), key.size());
    int write_error = written ? 0 : errno;
    if (written && ::fsync(fd.get()) != 0) {
        written = false;
        write_error = errno;
    }
    sodium_memzero(key.data(), key.size());
    int link_error = 0;
    // link() fails with EEXIST when the target exists, so a key that another caller already placed
    // is never replaced; the temporary name is removed in every case.
    if (written && ::link(temporary.c_str(), path.c_str()) != 0) link_error = errno;
    ::unlink(temporary.c_str());
    if (!written) return fail(fmt::format("Failed to create the key file: {}", errno_text(write_error)));
    if (link_error != 0 && link_error != EEXIST)  // EEXIST: another caller made it first
        return fail(fmt::format("Failed to create the key file: {}", errno_text(link_error)));
    return ok();
}

}  // namespace

// Only a missing file leads to creation. When two callers race, the loser's link gets EEXIST,
// which is accepted, and its second read_key() returns the winner's key, so both hold the same
// key.
Result<SecretBox> SecretBox::open(const std::filesystem::path& key_file) {
    VEL_TRY_STATUS(ensure_sodium());
    auto key = VEL_TRY(read_key(key_file));
    if (!key) {
        VEL_TRY_STATUS(create_key_file(key_file));
        key = VEL_TRY(read_key(key_file));
        if (!key) return fail("Failed to create the key file: it vanished after it was made");
    }
    // The optional still holds a copy of the key after the box takes its own, and that copy is
    // wiped here.
    SecretBox box = from_key(*key);
    sodium_memzero(key->data(), key->size());
    return box;
}

SecretBox SecretBox::from_key(const Key& key) {
    (void)ensure_sodium();
    SecretBox box;
    box.key_ = key;
    return box;
}

SecretBox::SecretBox(const SecretBox& other) : key_(other.key_) {}

SecretBox& SecretBox::operator=(const SecretBox& other) {
    key_ = other.key_;
    return *this;
}

// Each copy made by the copy constructor or assignment is wiped by its own destructor.
SecretBox::~SecretBox() { sodium_memzero(key_.data(), key_.size()); }

// Before encoding, the layout is the nonce followed by the tag and cipher text as
// crypto_secretbox_easy writes them; a 10-byte secret gives 24 + 16 + 10 = 50 bytes.
std::string SecretBox::seal(std::string_view plain) const {
    std::vector<std::uint8_t> sealed(kNonceBytes + kMacBytes + plain.size());
    randombytes_buf(sealed.data(), kNonceBytes);
    // An empty view may carry no pointer at all; libsodium wants a real one.
    static const unsigned char kNothing = 0;
    const auto* message = plain.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(plain.data());
    crypto_secretbox_easy(sealed.data() + kNonceBytes, message, plain.size(), sealed.data(), key_.data());
    // The encoded length counts a terminating NUL. 50 bytes need 68 base64 characters plus one,
    // and the strlen resize drops the NUL, leaving 68 characters after the prefix.
    std::string text(sodium_base64_encoded_len(sealed.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kBase64);
    text.resize(std::strlen(text.c_str()));
    return std::string(kSealedPrefix) + text;
}

Result<std::string> SecretBox::unseal(std::string_view sealed) const {
    constexpr std::string_view kCannotOpen =
        "stored secret cannot be opened (the key file was replaced or the value altered)";
    // Every failure gives the same message, so a caller cannot tell a bad prefix, bad base64, a
    // short value or a failed tag check apart.
    if (!is_sealed(sealed)) return fail(std::string(kCannotOpen));
    const auto encoded = sealed.substr(kSealedPrefix.size());
    if (encoded.empty()) return fail(std::string(kCannotOpen));
    std::vector<std::uint8_t> bytes(encoded.size());
    std::size_t length = 0;
    // Anything under 40 decoded bytes cannot hold a nonce and a tag, so it is refused before the
    // subtraction below.
    if (sodium_base642bin(bytes.data(), bytes.size(), encoded.data(), encoded.size(), nullptr, &length, nullptr,
                          kBase64) != 0 ||
        length < kNonceBytes + kMacBytes)
        return fail(std::string(kCannotOpen));
    std::string plain(length - kNonceBytes - kMacBytes, '\0');
    // The box passed in is the tag plus the cipher text, which is the decoded length minus the
    // nonce; a wrong key or any changed byte fails the tag check.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes.data() + kNonceBytes,
                                   length - kNonceBytes, bytes.data(), key_.data()) != 0)
        return fail(std::string(kCannotOpen));
    return plain;
}

// Checks only the prefix, so a caller can tell a sealed value from one stored in the clear before
// calling unseal().
bool SecretBox::is_sealed(std::string_view text) { return text.starts_with(kSealedPrefix); }

}  // namespace velmaris::core
