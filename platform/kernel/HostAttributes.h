#pragma once
// Inside the kernel layer only: how attributes, private stamps and file
// status live on a host file.
//
// Read-only, hidden, system and archive are recorded in `user.DOSATTRIB`
// (AttributeRecord.h: the text "0x.." this layer writes, or the binary
// record of the file server). A record that holds the bits decides
// read-only; without one, a file is read-only when every write bit is
// gone. Setting read-only takes the write bits away too, so that host tools
// honour it. The creation time lives in the record's creation field
// where it has one. Private attributes under `user.QRX.`:
//   user.QRX.CREATED   creation date and time, 4 bytes (date, time; low byte
//                      first), where the record has no creation field
//   user.QRX.ACCESSED  last-access date and time, the same form
//   user.QRX.FLAG.<n>  the flag byte of named extended attribute <n>

#include "platform/kernel/FileInfo.h"

#include <string>
#include <sys/stat.h>

namespace qrx {

extern const char* const DOS_ATTRIBUTE_NAME; // "user.DOSATTRIB"
extern const char* const PRIVATE_PREFIX;     // "user.QRX."
extern const char* const CREATED_NAME;       // "user.QRX.CREATED"
extern const char* const ACCESSED_NAME;      // "user.QRX.ACCESSED"
extern const char* const FLAG_PREFIX;        // "user.QRX.FLAG."

// Host extended attributes of the file `fd` names (any fd, O_PATH too).
// GetHostAttribute answers false with errno set (ENODATA when missing).
bool GetHostAttribute(int fd, const std::string& name, std::string* value);
// The same for entry `entry` (one host component, a link not followed) of
// folder `folder`, without opening the entry.
bool GetEntryAttribute(int folder, const std::string& entry, const std::string& name,
                       std::string* value);
// The attributes of entry `entry` of `folder`, known to be a folder (its
// type said so), from its one stored attribute; false when it is gone.
bool FolderEntryAttributes(int folder, const std::string& entry, uint16_t* attributes);
bool SetHostAttribute(int fd, const std::string& name, const std::string& value);
bool RemoveHostAttribute(int fd, const std::string& name); // true when gone
bool ListHostAttributes(int fd, std::string* names);       // zero-separated

// The attribute bits stored in `value`, in either form of the record; none
// where it holds none or cannot be read.
uint16_t ParseDosAttributes(const std::string& value);

uint16_t AttributesOf(int fd, const struct stat& st);
// The same for entry `entry` of `folder` (`st` its status, a link not
// followed), without opening it.
uint16_t EntryAttributesOf(int folder, const std::string& entry, const struct stat& st);
// Whether `st` is a regular file the target may not write, replace or
// delete: its record says read-only, or it has none that says (none, one
// without the bits, one this layer cannot read) and every write bit is
// gone. The file is entry `entry` of `folder`, or with an empty `entry`
// the file `folder` is.
bool IsReadOnlyFile(int folder, const std::string& entry, const struct stat& st);
// For a writer about to write or overwrite that file: 5 when it is
// read-only; a file that its record makes writable but that has no write
// bit (a file server's client cleared read-only and left the mode) first
// gets its owner's write bit back.
Result PrepareToWrite(int folder, const std::string& entry, const struct stat& st);
// Writes read-only into the permission bits of a file and all four into the
// record of user.DOSATTRIB, in the form the record has (a new one as text),
// keeping the record's other bits and fields. Where the host keeps no
// extended attributes, archive is dropped and hidden or system (a folder's
// read-only too) answer 282; a record the layer cannot read answers 276; both
// before anything changes.
Result ApplyAttributes(int fd, const struct stat& st, uint16_t attributes);
// The 282 and 276 of ApplyAttributes, asked alone, for callers that change more.
Result CheckAttributesKept(int fd, const struct stat& st, uint16_t attributes);
// False when the host file system of `fd` keeps no extended attributes.
bool KeepsExtendedAttributes(int fd);
// `attributes` less hidden, system and archive where the host of `fd`
// cannot keep them: what a new or replaced file takes there.
uint16_t KeepableAttributes(int fd, uint16_t attributes);

// Dates, times, size, allocation and attributes of `fd`'s file.
Result StatusOf(int fd, FileStatus* status);
// The same for entry `name` (one host component) of folder `folder`, found
// without opening it. A symbolic link is not followed: `isLink` says so and
// `status` is left alone, for the caller to open what it leads to.
Result StatusOfEntry(int folder, const std::string& name, FileStatus* status, bool* isLink);
// The same from `sx`, the entry's status taken already.
void StatusOfEntryFrom(int folder, const std::string& name, const struct statx& sx,
                       FileStatus* status);

// Stores the creation stamp of `fd`'s file (status `st`) where the file
// server reads it too: in the record's creation field (versions 3 to 5;
// a text record, or none, becomes a version 5 record with the text before
// it), and drops the private stamp. A record of version 1 or 2 keeps the
// stamp in user.QRX.CREATED. A record the layer cannot read answers 276.
// A host without extended attributes keeps none (RC_OK).
Result WriteCreation(int fd, const struct stat& st, uint16_t date, uint16_t time);

// A private date-and-time stamp; false when none is kept.
bool ReadStamp(int fd, const char* name, uint16_t* date, uint16_t* time);
Result WriteStamp(int fd, const char* name, uint16_t date, uint16_t time);

// The host lets only a writer change a file's extended attributes. For an
// owner that is not root, this gives a read-only file its owner write bit
// for the lifetime of the object and then puts the exact mode back.
class WritableForAttributes {
  public:
    explicit WritableForAttributes(int fd);
    ~WritableForAttributes();
    WritableForAttributes(const WritableForAttributes&) = delete;
    WritableForAttributes& operator=(const WritableForAttributes&) = delete;

  private:
    int fd_;
    mode_t restore_ = 0;
    bool changed_ = false;
};

// Bytes of one allocation unit: 512-byte sectors, 8 per unit.
constexpr uint32_t ALLOCATION_UNIT = 4096;

} // namespace qrx
