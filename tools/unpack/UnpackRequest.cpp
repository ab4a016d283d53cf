#include "tools/unpack/UnpackRequest.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/DurableWrites.h"
#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/PathText.h"
#include "platform/kernel/Paths.h"
#include "tools/unpack/PackedReader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace qrx;

namespace {

constexpr uint32_t TEMP_NAMES = 100000;  // UNP00000.TMP to UNP99999.TMP
constexpr uint32_t COPY_PIECE = 1 << 18; // one read and one write for nearly all files
// A plain copy takes only these bits from the media file; whatever else its attributes hold is
// masked off before SetFileAttributes.
constexpr uint16_t FILE_ATTRIBUTE_BITS = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

// One request in progress: the open media file, the header bytes already
// read from it, and the temporary file being written.
struct Job {
    std::string media;
    std::string directory;
    std::string target;
    FileHandle in = NO_HANDLE;
    PendingFile* pending = nullptr; // the new content under its temporary name
    FileHandle out = NO_HANDLE;     // writes it; the pending file's own
    uint8_t head[PACKED_HEADER_MAX];
    uint32_t headLength = 0;
    uint32_t headUsed = 0;   // of `head`, already handed on
    bool mediaEnded = false; // a read of the media file found its end
    bool readFailed = false;
    bool writeFailed = false;
    ~Job() {
        if (in != NO_HANDLE)
            (void)CloseFile(in);
        DiscardPendingFile(pending);
    }
};

// `format` with one or two %s.
std::string Format(const char* format, const std::string& a, const std::string& b = "") {
    char text[3 * UNP_LINE_SIZE];
    // A format with a single %s leaves `b` unused, which snprintf allows. Longer text is cut at
    // the buffer's end.
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

// The host layer's join, in room for more than a request line can name, so
// that a path too long for the system is still named whole in its message.
std::string InDirectory(const std::string& directory, const std::string& name) {
    char path[3 * MAX_PATH_LENGTH];
    return JoinPath(directory.c_str(), name.c_str(), path, sizeof path) ? path : "";
}

// The message line for a failure to read the media file.
uint16_t SourceFailure(uint16_t rc, const Job& job, char* reply) {
    // The code is returned unchanged, so a caller can write the reply and leave in one statement.
    switch (rc) {
    case RC_NOT_READY:
        FormatMessageLine(reply, rc, Format("The drive of %s is not ready.", job.media));
        break;
    case RC_FILE_NOT_FOUND:
    case RC_PATH_NOT_FOUND:
        FormatMessageLine(reply, rc, Format("%s was not found.", job.media));
        break;
    case RC_SHARING_VIOLATION:
        FormatMessageLine(reply, rc, Format("%s is in use by another program.", job.media));
        break;
    case RC_ACCESS_DENIED:
        FormatMessageLine(reply, rc, Format("Access to %s is denied.", job.media));
        break;
    default:
        FormatMessageLine(
            reply, rc, Format("%s could not be read (error %s).", job.media, std::to_string(rc)));
    }
    return rc;
}

// The message line for a failure to write the target or its temporary file.
uint16_t TargetFailure(uint16_t rc, const Job& job, char* reply) {
    switch (rc) {
    case RC_DISK_FULL:
        FormatMessageLine(reply, rc, Format("The disk is full: %s cannot be written.", job.target));
        break;
    case RC_SHARING_VIOLATION:
        FormatMessageLine(reply, rc, Format("%s is in use by another program.", job.target));
        break;
    case RC_NOT_READY:
        FormatMessageLine(reply, rc, Format("The drive of %s is not ready.", job.target));
        break;
    case RC_ACCESS_DENIED:
        FormatMessageLine(reply, rc, Format("Access to %s is denied.", job.target));
        break;
    // Here the directory is named and not the target, since it is the directory that is missing.
    case RC_PATH_NOT_FOUND:
        FormatMessageLine(reply, rc, Format("The directory %s was not found.", job.directory));
        break;
    default:
        FormatMessageLine(
            reply, rc,
            Format("%s could not be written (error %s).", job.target, std::to_string(rc)));
    }
    return rc;
}

uint16_t Damaged(uint16_t rc, const Job& job, const PackedFault& fault, char* reply) {
    FormatMessageLine(reply, rc, Format("%s is damaged: %s.", job.media, fault.text));
    return rc;
}

uint16_t OpenMedia(Job* job, char* reply) {
    uint16_t action;
    uint16_t rc = OpenFile(job->media.c_str(), &job->in, &action, 0, ATTR_NORMAL,
                           OPEN_IF_EXISTS | OPEN_FAIL_IF_NEW,
                           ACCESS_READ | SHARE_DENY_WRITE | OPEN_NO_INHERIT);
    while (rc == RC_OK && job->headLength < sizeof job->head) {
        uint32_t got = 0, want = static_cast<uint32_t>(sizeof job->head - job->headLength);
        rc = ReadFile(job->in, job->head + job->headLength, want, &got);
        job->headLength += got;
        // A read that fills less than asked is the last: nothing is asked twice.
        if (got < want) {
            job->mediaEnded = rc == RC_OK;
            break;
        }
    }
    if (rc != RC_OK)
        return SourceFailure(rc, *job, reply);
    return RC_OK;
}

// The new content's temporary file beside the target, after the one
// lookup that checks the target: its folder exists, and it is no folder and
// not the media file itself. Whether it may be replaced (not read-only, not
// in use) is checked again where it is replaced.
uint16_t BeginTarget(Job* job, char* reply) {
    bool isSource = false;
    uint16_t rc = BeginPendingFile(job->target.c_str(), job->in, "UNP%05u.TMP", TEMP_NAMES,
                                   &job->pending, &job->out, &isSource);
    if (rc == RC_OK)
        return RC_OK;
    if (isSource) {
        FormatMessageLine(reply, RC_ACCESS_DENIED,
                          Format("%s cannot be expanded onto itself.", job->media));
        return RC_ACCESS_DENIED;
    }
    return TargetFailure(rc, *job, reply);
}

// The data after the header: first what the header read took beyond it,
// then the rest of the media file.
uint16_t ReadData(void* context, uint8_t* buffer, uint32_t count, uint32_t* done) {
    Job* job = static_cast<Job*>(context);
    *done = 0;
    if (job->headUsed < job->headLength) {
        uint32_t n = std::min(count, job->headLength - job->headUsed);
        std::memcpy(buffer, job->head + job->headUsed, n);
        job->headUsed += n;
        *done = n;
        return RC_OK;
    }
    // Once a read has found the end, no read asks again.
    if (job->mediaEnded)
        return RC_OK;
    uint16_t rc = ReadFile(job->in, buffer, count, done);
    job->readFailed = rc != RC_OK;
    job->mediaEnded = rc == RC_OK && *done < count;
    return rc;
}

uint16_t WriteData(void* context, const uint8_t* bytes, uint32_t count) {
    Job* job = static_cast<Job*>(context);
    uint32_t done = 0;
    uint16_t rc = WriteFile(job->out, bytes, count, &done);
    job->writeFailed = rc != RC_OK;
    return rc;
}

// A file without the magic: its bytes as they are.
uint16_t CopyPlain(Job* job) {
    // Kept from one file to the next, as the packed reader keeps its own.
    static std::vector<uint8_t> buffer(COPY_PIECE);
    for (;;) {
        uint32_t got = 0;
        uint16_t rc = ReadData(job, buffer.data(), COPY_PIECE, &got);
        if (rc != RC_OK || got == 0)
            return rc;
        rc = WriteData(job, buffer.data(), got);
        if (rc != RC_OK)
            return rc;
    }
}

// The packed file's attributes onto the new file, one write each.
uint16_t WriteAttributes(const Job& job, const std::vector<PackedAttribute>& attributes) {
    for (const PackedAttribute& a : attributes) {
        uint16_t rc = WriteFileExtendedAttribute(job.out, a.name.c_str(), a.value.data(),
                                                 static_cast<uint16_t>(a.value.size()), a.flags);
        if (rc != RC_OK)
            return rc;
    }
    return RC_OK;
}

// A plain file's named attributes go with it, read from the media file.
uint16_t CopyAttributes(Job* job) {
    std::vector<char> names(0xFFFF);
    uint16_t count = 0, used = 0;
    uint16_t rc = ListFileExtendedAttributes(job->in, names.data(), 0xFFFF, &count, &used);
    if (rc != RC_OK) {
        job->readFailed = true;
        return rc;
    }
    std::vector<uint8_t> value(0xFFFF);
    for (size_t at = 0; at < used; at += std::strlen(names.data() + at) + 1) {
        uint16_t length = 0;
        uint8_t flags = 0;
        rc = ReadFileExtendedAttribute(job->in, names.data() + at, value.data(), 0xFFFF, &length,
                                       &flags);
        job->readFailed = rc != RC_OK;
        if (rc == RC_OK && length != 0)
            rc = WriteFileExtendedAttribute(job->out, names.data() + at, value.data(), length,
                                            flags);
        job->writeFailed = rc != RC_OK && !job->readFailed;
        if (rc != RC_OK)
            return rc;
    }
    return RC_OK;
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "C:" or "\\SERVER\SHARE": which disk a written directory lies on.
std::string RootKey(const std::string& directory) {
    // A path that begins with its drive says which disk it is on.
    if (directory.size() >= 3 && std::isalpha(static_cast<unsigned char>(directory[0])) &&
        directory[1] == ':' && (directory[2] == '\\' || directory[2] == '/'))
        return Upper(directory.substr(0, 2));
    char full[MAX_PATH_LENGTH];
    std::string path = QueryFullPath(directory.c_str(), full, sizeof full) == RC_OK
                           ? std::string(full)
                           : directory;
    if (path.size() >= 2 && path[1] == ':')
        return Upper(path.substr(0, 2));
    size_t cut = 2;
    for (int n = 0; n < 2 && cut != std::string::npos; ++n)
        cut = path.find_first_of("\\/", cut + 1);
    return Upper(path.substr(0, cut));
}

void NoteWritten(const std::string& directory, UnpackRun* run) {
    ++run->filesWritten;
    // Most requests name a directory already noted: no lookup for them.
    for (const std::string& known : run->directories)
        if (known == directory)
            return;
    std::string key = RootKey(directory);
    for (const std::string& known : run->rootKeys)
        if (known == key)
            return;
    run->rootKeys.push_back(key);
    run->directories.push_back(directory);
}

// "UNP", five digits, ".TMP", spelt so: what BeginPendingFile makes for
// this tool, and nothing a person would name a file of theirs.
bool IsOwnTemporary(const char* name) {
    if (std::strlen(name) != 12 || std::strncmp(name, "UNP", 3) != 0 ||
        std::strcmp(name + 8, ".TMP") != 0)
        return false;
    for (int i = 3; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// A run killed while it wrote leaves its temporary file (a whole copy of
// one file) behind; the next run that writes into the folder removes it,
// once per folder per run. Folders and other names are left alone.
void SweepTemporaries(const std::string& directory, UnpackRun* run) {
    for (const std::string& known : run->swept)
        if (known == directory)
            return;
    run->swept.push_back(directory);
    std::string pattern = InDirectory(directory, "UNP?????.TMP");
    FindHandle search = FIND_NEW;
    FindEntry entry{};
    if (FindFirst(pattern.c_str(), &search, ATTR_READONLY, &entry) != RC_OK)
        return;
    do {
        if (!(entry.attributes & ATTR_DIRECTORY) && IsOwnTemporary(entry.name)) {
            std::string path = InDirectory(directory, entry.name);
            // A leftover that stays is swept again by the next run.
            if (entry.attributes & ATTR_READONLY)
                (void)SetFileAttributes(path.c_str(), ATTR_NORMAL);
            (void)DeleteFile(path.c_str());
        }
    } while (FindNext(search, &entry) == RC_OK);
    (void)FindClose(search);
}

uint16_t Expand(Job* job, UnpackRun* run, char* reply) {
    uint16_t rc = OpenMedia(job, reply);
    if (rc != RC_OK)
        return rc;
    PackedHeader header;
    PackedFault fault;
    uint16_t kind = ReadPackedHeader(job->head, job->headLength, &header, &fault);
    if (kind == UNP_BAD_FORMAT)
        return Damaged(kind, *job, fault, reply);
    bool packed = kind == 0;
    // A file without the magic keeps the media file's name.
    std::string name = packed ? header.storedName : LastComponent(job->media.c_str());
    job->target = InDirectory(job->directory, name);
    if (job->target.size() >= MAX_PATH_LENGTH) {
        FormatMessageLine(reply, UNP_TOO_LONG, Format("The path %s is too long.", job->target));
        return UNP_TOO_LONG;
    }
    SweepTemporaries(job->directory, run);
    rc = BeginTarget(job, reply);
    if (rc != RC_OK)
        return rc;

    uint16_t date = header.date, time = header.time, attributes = header.attributes;
    if (packed) {
        job->headUsed = header.attributeOffset;
        std::vector<PackedAttribute> named;
        rc = ReadPackedAttributes(header, PackedSource{job, ReadData}, &named, &fault);
        if (rc == RC_OK)
            rc = ExpandPackedData(header, PackedSource{job, ReadData}, PackedSink{job, WriteData},
                                  &fault);
        if (rc == RC_OK) {
            rc = WriteAttributes(*job, named);
            job->writeFailed = rc != RC_OK;
        }
    } else {
        FileStatus st{};
        rc = QueryFileInfo(job->in, &st);
        date = st.lastWriteDate;
        time = st.lastWriteTime;
        attributes = st.attributes & FILE_ATTRIBUTE_BITS;
        if (rc == RC_OK)
            rc = CopyPlain(job);
        if (rc == RC_OK)
            rc = CopyAttributes(job);
    }
    (void)CloseFile(job->in);
    job->in = NO_HANDLE;
    if (rc != RC_OK) {
        if (job->readFailed)
            return SourceFailure(rc, *job, reply);
        if (job->writeFailed || !packed)
            return TargetFailure(rc, *job, reply);
        return Damaged(rc, *job, fault, reply);
    }
    PendingFile* pending = job->pending;
    job->pending = nullptr;
    rc = CommitPendingFile(pending, date, time, attributes);
    if (rc != RC_OK)
        return TargetFailure(rc, *job, reply);
    NoteWritten(job->directory, run);
    std::snprintf(reply, UNP_LINE_SIZE, "- %s -> %s", job->media.c_str(), job->target.c_str());
    return RC_OK;
}

} // namespace

void FormatMessageLine(char* reply, uint16_t code, const std::string& text) {
    // Larger codes print as 9999 to keep four digits; callers still return the real code. `reply`
    // must have room for UNP_LINE_SIZE bytes.
    std::snprintf(reply, UNP_LINE_SIZE, "UNP%04u: %s", code > 9999 ? 9999u : code, text.c_str());
}

bool SplitRequest(const std::string& line, std::string* mediaPath, std::string* directory) {
    size_t first = line.find(' ');
    if (first == std::string::npos)
        return false;
    size_t cut = first;
    // With one blank there is nothing to choose: no file need be looked at.
    bool one = line.find(' ', first + 1) == std::string::npos;
    for (size_t at = one ? std::string::npos : first; at != std::string::npos;
         at = line.find(' ', at + 1)) {
        FileStatus st{};
        std::string left = line.substr(0, at);
        if (QueryPathInfo(left.c_str(), &st) == RC_OK && !(st.attributes & ATTR_DIRECTORY)) {
            cut = at;
            break;
        }
    }
    *mediaPath = line.substr(0, cut);
    *directory = line.substr(cut + 1);
    return !mediaPath->empty() && !directory->empty();
}

qrx::Result ExpandRequest(const std::string& mediaPath, const std::string& directory,
                          UnpackRun* run, char* reply) {
    Job job;
    job.media = mediaPath;
    job.directory = directory;
    job.target = directory;
    if (mediaPath.size() >= UNP_LINE_SIZE || directory.size() >= UNP_LINE_SIZE) {
        FormatMessageLine(reply, UNP_TOO_LONG, "A path of the request is too long.");
        return UNP_TOO_LONG;
    }
    return Expand(&job, run, reply);
}

qrx::Result FlushRun(const UnpackRun& run, char* reply) {
    for (const std::string& directory : run.directories) {
        uint16_t rc = FlushDrive(directory.c_str());
        if (rc != RC_OK) {
            FormatMessageLine(
                reply, rc,
                Format("What was written in %s could not be put on its disk.", directory));
            return rc;
        }
    }
    std::snprintf(reply, UNP_LINE_SIZE, "- %u files expanded and on disk",
                  static_cast<unsigned>(run.filesWritten));
    return RC_OK;
}
