/*
 * Turns a loaded manifest into a package on the host's disk. BuildPackage reads the source files
 * into memory, packs those that need it, lets Plan assign each a diskette and only then starts
 * writing, so an unreadable source or a plan that fails leaves the output folder untouched.
 * Product files hold diskette numbers, so their bytes are built twice: in Plan for their size, and
 * again once the numbers are known. The helpers return false with the reason in error, and the
 * caller stops at the first failure.
 */
#include "tools/mkpkg/PackageBuilder.h"

#include "tools/mkpkg/ByteLayouts.h"
#include "tools/mkpkg/DisketteLayout.h"
#include "tools/mkpkg/LabelFileWriter.h"
#include "tools/mkpkg/ManifestNames.h"
#include "tools/mkpkg/ProductFileWriter.h"
#include "tools/unpack/PackedWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* LABEL_NAME = "KVT$DISK";
constexpr const char* MEDIA_FOLDER = "FIX";

// Whether a file goes on the media packed. The unpack tool writes a plain
// file under its media name, so one whose media name is not its installed
// name is packed, its stored name the installed name: a plain copy would
// land beside the target and leave the target old.
bool GoesPacked(const ManifestFile& file) {
    return file.pack || file.mediaName != file.name;
}

// One file of a product as it goes on the media.
struct MediaFile {
    // Points into the caller's manifest, which must outlive this; moving or sorting MediaFile
    // objects leaves it valid.
    const ManifestFile* file;
    std::vector<uint8_t> bytes; // the media file: packed, or the content itself
    uint32_t size = 0;          // of the installed file
    uint16_t date = 0;
    uint16_t time = 0;
    // Counts from 1. It is provisional until Plan has run.
    uint16_t diskette = 1;
    // The source's own extended attributes and the manifest's, which win.
    std::vector<ManifestAttribute> attributes;
};

struct ProductMedia {
    const ManifestProduct* product;
    std::string fileName; // KVT$PROD.nnn
    std::vector<MediaFile> files;
};

// Replaces the contents of bytes with the whole file. A folder is tested for separately because
// opening one as a stream can succeed on Linux, with only the reading failing.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    if (!in || fs::is_directory(path, ec)) {
        *error = path + ": cannot be read";
        return false;
    }
    // In blocks: the programs the package carries are large in a sanitized
    // build, and a character at a time takes seconds each there.
    bytes->clear();
    char block[64 * 1024];
    // The last block is usually short, which makes read fail although bytes arrived, hence the
    // gcount test. A file of 70000 bytes gives 65536, then 4464 from a failed read, then 0, which
    // ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes->insert(bytes->end(), block, block + in.gcount());
    // Reaching the end sets only the end and fail bits; the bad bit means a real read error, and
    // the bytes so far are not the whole file.
    if (in.bad()) {
        *error = path + ": cannot be read";
        return false;
    }
    return true;
}

bool WriteHostFile(const fs::path& path, const std::vector<uint8_t>& bytes, bool program,
                   std::string* error) {
    std::error_code ec;
    // The result is not looked at here: if the folder could not be made, opening the file fails
    // and the test below reports it.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, because buffered bytes may be written only now and a full disk would
    // otherwise go unnoticed.
    out.close();
    if (!out) {
        *error = path.string() + ": cannot be written";
        return false;
    }
    // The stream creates files without execute permission, so a program is given it here.
    if (program)
        chmod(path.c_str(), 0755);
    return true;
}

// The packed FAT forms of a host time, in local time.
void PackedTime(time_t when, uint16_t* date, uint16_t* time) {
    // The date is year since 1980, month and day in 7, 4 and 5 bits; the time is hour, minute and
    // half seconds in 5, 6 and 5. 14 March 1995, 10:30:20 gives 15 << 9 | 3 << 5 | 14 = 7790 and
    // 10 << 11 | 30 << 5 | 10 = 21450. An odd second is rounded down.
    struct tm local {};
    localtime_r(&when, &local);
    // Seven bits hold 0 to 127, so years outside 1980 to 2107 are moved to the nearer end while
    // month and day stay.
    int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    *date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    *time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// The reverse of PackedTime, also in local time, exact to two seconds. tm_year counts from 1900
// and tm_mon from 0, hence the + 80 and the - 1.
time_t HostTime(uint16_t date, uint16_t time) {
    struct tm local {};
    local.tm_year = (date >> 9) + 80;
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    // Lets mktime find out whether daylight saving time held on that date; a fixed 0 would shift
    // summer times by an hour.
    local.tm_isdst = -1;
    return mktime(&local);
}

// How the host layer keeps a named attribute NAME (docs/host-layer.md):
// the value in user.NAME, a flag other than 0 in user.QRX.FLAG.NAME.
constexpr const char* HOST_PREFIX = "user.";
constexpr const char* HOST_FLAG_PREFIX = "user.QRX.FLAG.";

// Asks for the length first, then reads the value into a buffer of that size. False covers a
// missing attribute as well as an unreadable one.
bool HostAttribute(const std::string& path, const std::string& name, std::string* value) {
    ssize_t length = getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (length < 0)
        return false;
    value->resize(static_cast<size_t>(length));
    length = getxattr(path.c_str(), name.c_str(), value->data(), value->size());
    if (length < 0)
        return false;
    // The value may have become shorter between the two calls, so the length of the second one
    // counts.
    value->resize(static_cast<size_t>(length));
    return true;
}

// The named attributes the source file carries as the host layer keeps them.
bool SourceAttributes(const std::string& path, std::vector<ManifestAttribute>* attributes,
                      std::string* error) {
    std::string names;
    ssize_t length = listxattr(path.c_str(), nullptr, 0);
    if (length < 0)
        return errno == ENOTSUP; // a file system without them: none
    names.resize(static_cast<size_t>(length));
    length = listxattr(path.c_str(), names.data(), names.size());
    if (length < 0) {
        *error = path + ": its extended attributes cannot be read";
        return false;
    }
    names.resize(static_cast<size_t>(length));
    // The list is names one after another, each with its zero byte. For "user.A" and "user.BC" the
    // steps go from 0 to 7 and then to 15, the end.
    for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        std::string host = names.c_str() + at;
        // These tests are exact in case, but IsAttributeName is not: user.QRX.X is passed over
        // here, while user.qrx.X goes on to the name check and fails the build.
        if (host.rfind(HOST_PREFIX, 0) != 0 || host.rfind("user.QRX.", 0) == 0 ||
            host == "user.DOSATTRIB")
            continue; // another namespace, or the layer's own records
        ManifestAttribute a{host.substr(std::strlen(HOST_PREFIX)), "", 0};
        std::string why, flag;
        if (!IsAttributeName(a.name, &why)) {
            *error = path + ": extended attribute " + host + " cannot go on a package: " + why;
            return false;
        }
        if (!HostAttribute(path, host, &a.value)) {
            *error = path + ": extended attribute " + host + " cannot be read";
            return false;
        }
        if (a.value.empty())
            continue; // the layer reads an empty value as none
        // A flag record that is missing or not exactly one byte long leaves the flag at 0.
        if (HostAttribute(path, HOST_FLAG_PREFIX + a.name, &flag) && flag.size() == 1)
            a.flags = static_cast<uint8_t>(flag[0]);
        // An attribute that does not fit stops the build, rather than being cut short or left out
        // of the package.
        if (a.value.size() > 0xFFFF || (a.flags != 0 && a.flags != PACKED_EA_NEEDED)) {
            *error = path + ": extended attribute " + host +
                     " cannot go on a package: its value is over 65535 bytes or its flag is "
                     "neither 0 nor 0x80";
            return false;
        }
        attributes->push_back(std::move(a));
    }
    return true;
}

// The source's attributes, then the manifest's in place of any of the same
// name, within what one packed file's block holds.
bool GatherAttributes(const ManifestFile& file, MediaFile* media, std::string* error) {
    if (!SourceAttributes(file.source, &media->attributes, error))
        return false;
    for (const ManifestAttribute& given : file.attributes) {
        // Names are compared without regard to case, so a manifest's SUBJECT replaces the source's
        // Subject. As earlier manifest entries are in the list too, the last of several with one
        // name wins.
        std::erase_if(media->attributes, [&](const ManifestAttribute& a) {
            return UpperAscii(a.name) == UpperAscii(given.name);
        });
        media->attributes.push_back(given);
    }
    // Measured after the merge, so attributes that were replaced do not count towards the limit.
    size_t block = AttributeBlockSize(media->attributes);
    if (block > ATTRIBUTE_BLOCK_MAX) {
        *error = file.source + ": its extended attributes take " + std::to_string(block) +
                 " bytes, more than the " + std::to_string(ATTRIBUTE_BLOCK_MAX) +
                 " a packed file holds";
        return false;
    }
    return true;
}

// The media file carries the attributes too: the version check reads the
// media file's, and the unpack tool copies a plain file's own.
bool WriteMediaAttributes(const fs::path& path, const std::vector<ManifestAttribute>& attributes,
                          std::string* error) {
    for (const ManifestAttribute& a : attributes) {
        std::string host = HOST_PREFIX + a.name, flag = HOST_FLAG_PREFIX + a.name;
        bool ok = setxattr(path.c_str(), host.c_str(), a.value.data(), a.value.size(), 0) == 0;
        // A flag of 0 gets no record, which SourceAttributes reads back as 0.
        if (ok && a.flags)
            ok = setxattr(path.c_str(), flag.c_str(), &a.flags, 1, 0) == 0;
        if (!ok) {
            *error = path.string() + ": extended attribute " + host +
                     " cannot be written: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Fills everything in media but the diskette number. Size, time and attributes come before the
// packing, since the packed header takes in the time and the attributes.
bool PrepareFile(const ManifestFile& file, MediaFile* media, std::string* error) {
    media->file = &file;
    std::vector<uint8_t> content;
    if (!ReadHostFile(file.source, &content, error))
        return false;
    if (content.size() > 0xFFFFFFFFu) {
        *error = file.source + ": larger than 4 GiB";
        return false;
    }
    // Always the size of the unpacked content, taken before content may be moved away below.
    media->size = static_cast<uint32_t>(content.size());
    // A date in the manifest must come with a time, as both are read here; without a date both
    // come from the source's modification time.
    if (file.date) {
        media->date = *file.date;
        media->time = *file.time;
    } else {
        struct stat st;
        if (stat(file.source.c_str(), &st) != 0) {
            *error = file.source + ": cannot be read";
            return false;
        }
        PackedTime(st.st_mtime, &media->date, &media->time);
    }
    if (!GatherAttributes(file, media, error))
        return false;
    if (!GoesPacked(file)) {
        media->bytes = std::move(content);
        return true;
    }
    PackedFileFields fields;
    fields.storedPath = file.name; // the tool writes it under its installed name
    fields.date = media->date;
    fields.time = media->time;
    for (const ManifestAttribute& a : media->attributes)
        fields.extendedAttributes.push_back({a.name, a.value, a.flags});
    media->bytes = BuildPackedFile(fields, content);
    return true;
}

// The entries stored so that those of one first character follow one
// another (the reader's index finds an entry only in the run of its first
// character); otherwise in the manifest's order.
void GroupByFirstCharacter(std::vector<MediaFile>* files) {
    // The sort is stable, so B1, A1, B2 become A1, B1, B2 with the two B entries still in manifest
    // order. The unsigned comparison puts bytes from 0x80 up behind ASCII.
    std::stable_sort(files->begin(), files->end(), [](const MediaFile& a, const MediaFile& b) {
        return static_cast<unsigned char>(a.file->name[0]) <
               static_cast<unsigned char>(b.file->name[0]);
    });
}

// Works from the entries as they stand. Plan calls it with provisional diskette numbers and relies
// on the length staying the same when the final ones are filled in.
std::vector<uint8_t> ProductFileBytes(const ProductMedia& p) {
    ProductFileLayout layout;
    layout.level = p.product->level;
    layout.directories = p.product->directories;
    for (const MediaFile& m : p.files) {
        const ManifestFile& f = *m.file;
        FileEntryFields e;
        e.name = f.name;
        e.alternateName = f.alternateName;
        e.mediaName = f.mediaName;
        // The installed size, which for a packed file differs from the size of its media file.
        e.size = m.size;
        e.date = m.date;
        e.time = m.time;
        e.diskette = m.diskette;
        e.flagsA = f.flagsA;
        e.flagsB = f.flagsB;
        std::copy(f.machine, f.machine + 3, e.machine);
        e.stamp = f.stamp;
        layout.entries.push_back(e);
    }
    return BuildProductFile(layout);
}

std::string ExitName(const ManifestProduct& p) {
    std::string extension = fs::path(p.exit).extension().string();
    // The length test guards the index, for a path may have no extension. The | 0x20 folds the
    // case: both .CMD and .cmd give PRODUCT.CMD, while .EXE gives PRODUCT.EXE.
    bool command = extension.size() == 4 && (extension[1] | 0x20) == 'c';
    return command ? "PRODUCT.CMD" : "PRODUCT.EXE";
}

bool OutputFolderFree(const std::string& output, std::string* error) {
    std::error_code ec;
    if (!fs::exists(output, ec))
        return true;
    // An existing plain file fails the first test and is refused like a folder with contents.
    if (fs::is_directory(output, ec) && fs::is_empty(output, ec))
        return true;
    *error = output + ": exists and is not an empty folder";
    return false;
}

struct Fixed {
    std::vector<uint8_t> unpackTool, tool, helpLibrary, commandProcessor;
    // Indexed like manifest.products.
    std::vector<std::vector<uint8_t>> exits; // one per product, empty without one
};

bool ReadFixed(const PackageManifest& manifest, const BuildOptions& options, Fixed* fixed,
               std::string* error) {
    if (!ReadHostFile(options.unpackTool, &fixed->unpackTool, error) ||
        !ReadHostFile(options.tool, &fixed->tool, error) ||
        !ReadHostFile(options.helpLibrary, &fixed->helpLibrary, error) ||
        !ReadHostFile(options.commandProcessor, &fixed->commandProcessor, error))
        return false;
    // Sized for every product at once, so that those without an exit keep an empty place and the
    // indexes still agree.
    fixed->exits.resize(manifest.products.size());
    for (size_t i = 0; i < manifest.products.size(); ++i)
        if (!manifest.products[i].exit.empty() &&
            !ReadHostFile(manifest.products[i].exit, &fixed->exits[i], error))
            return false;
    return true;
}

// Plans the diskettes and writes each file's number into its entry.
bool Plan(const BuildOptions& options, const Fixed& fixed, std::vector<ProductMedia>* products,
          uint16_t* diskettes, std::vector<uint64_t>* usage, std::string* error) {
    // The request must list the files that BuildPackage writes to the first and last diskette,
    // under the same conditions; a file added there and not here would take space that the plan
    // does not know of.
    LayoutRequest request;
    // Without a capacity the limit is the largest number there is, so size does not split a tree.
    request.capacity = options.capacity.value_or(UINT64_MAX);
    request.unit = options.unit;
    request.labelBytes = LABEL_FILE_SIZE;
    request.first = {{"UNPACK.EXE", LAYOUT_ROOT, fixed.unpackTool.size()},
                     {"TENDRAK.EXE", LAYOUT_ROOT, fixed.tool.size()},
                     {"TENDRAK.HLP", LAYOUT_ROOT, fixed.helpLibrary.size()}};
    request.last = {{"CMD.EXE", LAYOUT_ROOT, fixed.commandProcessor.size()}};
    for (size_t i = 0; i < products->size(); ++i) {
        ProductMedia& p = (*products)[i];
        int folder = static_cast<int>(i);
        // The product file has to be weighed before the diskette numbers in it are known; only its
        // size is used here.
        request.first.push_back({p.fileName, folder, ProductFileBytes(p).size()});
        if (!p.product->exit.empty())
            request.last.push_back({ExitName(*p.product), folder, fixed.exits[i].size()});
        for (const MediaFile& m : p.files) {
            // The space taken is that of the media file, packed or not. The path matches the one
            // WriteMedia builds, with the backslashes of the target.
            LayoutFile f{std::string(MEDIA_FOLDER) + "\\" + p.product->folder + "\\" +
                             m.file->mediaName,
                         folder, m.bytes.size(), options.capacity ? m.file->diskette : 1};
            request.media.push_back(f);
        }
    }
    if (!options.capacity)
        request.media.clear(); // a tree: everything on "diskette" 1
    LayoutPlan plan;
    if (!PlanDiskettes(request, &plan, error))
        return false;
    // The plan's numbers come in the order in which request.media was filled, so this loop must go
    // through products and files exactly as the one above does.
    size_t at = 0;
    for (ProductMedia& p : *products)
        for (MediaFile& m : p.files)
            m.diskette = options.capacity ? plan.mediaDiskette[at++] : 1;
    *diskettes = plan.diskettes;
    // Entry 0 belongs to diskette 1. For a tree the list stays empty.
    usage->clear();
    if (options.capacity)
        for (uint16_t n = 1; n <= plan.diskettes; ++n)
            usage->push_back(DisketteUsage(request, plan, n));
    return true;
}

bool WriteMedia(const fs::path& disk, const ProductMedia& p, const MediaFile& m,
                std::string* error) {
    fs::path path = disk / MEDIA_FOLDER / p.product->folder / m.file->mediaName;
    // The file must exist before attributes can be set on it, so the order of the two calls
    // matters.
    if (!WriteHostFile(path, m.bytes, false, error) ||
        !WriteMediaAttributes(path, m.attributes, error))
        return false;
    // Done after the content is written, since writing would set the time anew. A packed file
    // needs none of this: its time is in its header.
    if (!GoesPacked(*m.file)) {
        // A plain file reaches its target with the media file's time.
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = HostTime(m.date, m.time);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    return true;
}

} // namespace

// The steps depend on one another: labels need the diskette count, and product files need the
// number of each media file, so Plan comes before the first write. A failure while writing leaves
// behind what was written, and OutputFolderFree then refuses that folder until it is emptied.
bool BuildPackage(const PackageManifest& manifest, const BuildOptions& options, BuiltPackage* built,
                  std::string* error) {
    if (!OutputFolderFree(options.output, error))
        return false;
    Fixed fixed;
    if (!ReadFixed(manifest, options, &fixed, error))
        return false;
    std::vector<ProductMedia> products;
    for (size_t i = 0; i < manifest.products.size(); ++i) {
        ProductMedia p{&manifest.products[i], "", {}};
        char name[32];
        // Numbered from 1 with three digits: the first product gets KVT$PROD.001.
        std::snprintf(name, sizeof name, "KVT$PROD.%03zu", i + 1);
        p.fileName = name;
        for (const ManifestFile& f : p.product->files) {
            MediaFile m{};
            if (!PrepareFile(f, &m, error))
                return false;
            p.files.push_back(std::move(m));
        }
        // Has to come before any ProductFileBytes call, which stores the entries in the order of
        // this list.
        GroupByFirstCharacter(&p.files);
        products.push_back(std::move(p));
    }
    uint16_t diskettes = 1;
    std::vector<uint64_t> usage;
    if (!Plan(options, fixed, &products, &diskettes, &usage, error))
        return false;

    // disks[n - 1] is the folder of diskette n. A tree has the output folder itself as its single
    // entry.
    std::vector<fs::path> disks;
    for (uint16_t n = 1; n <= diskettes; ++n)
        disks.push_back(options.capacity ? fs::path(options.output) / ("disk" + std::to_string(n))
                                         : fs::path(options.output));
    for (uint16_t n = 1; n <= diskettes; ++n) {
        // Each label holds the total as well as its own number, along with the level and name of
        // the whole package.
        LabelFileFields label{1, diskettes, n, manifest.level, manifest.name};
        if (!WriteHostFile(disks[n - 1] / LABEL_NAME, BuildLabelFile(label), false, error))
            return false;
    }
    // With a single diskette or a tree both are the same folder, and the files for first and last
    // lie side by side.
    const fs::path& first = disks.front();
    const fs::path& last = disks.back();
    if (!WriteHostFile(first / "UNPACK.EXE", fixed.unpackTool, true, error) ||
        !WriteHostFile(first / "TENDRAK.EXE", fixed.tool, true, error) ||
        !WriteHostFile(first / "TENDRAK.HLP", fixed.helpLibrary, false, error) ||
        !WriteHostFile(last / "CMD.EXE", fixed.commandProcessor, true, error))
        return false;
    for (size_t i = 0; i < products.size(); ++i) {
        const ProductMedia& p = products[i];
        fs::path folder = fs::path(MEDIA_FOLDER) / p.product->folder;
        // Built anew here, because the entries now hold the diskette numbers that Plan assigned.
        if (!WriteHostFile(first / folder / p.fileName, ProductFileBytes(p), false, error))
            return false;
        if (!p.product->exit.empty() &&
            !WriteHostFile(last / folder / ExitName(*p.product), fixed.exits[i], true, error))
            return false;
        for (const MediaFile& m : p.files)
            if (!WriteMedia(disks[m.diskette - 1], p, m, error))
                return false;
    }
    // The result is filled in only after every write has succeeded; on failure the caller's object
    // is left as it was.
    built->folders.clear();
    // Absolute paths, so that the machine description works from whatever folder it is used in.
    for (const fs::path& d : disks)
        built->folders.push_back(fs::absolute(d).lexically_normal().string());
    built->usage = usage;
    return true;
}

// Lists the folders in diskette order, with labels counting from 0: OUTPUT/disk1 becomes "DISK 0".
std::string DriveMediaLines(const BuiltPackage& built) {
    std::string lines = "[drives.A]\nkind = \"diskette\"\nmedia = [\n";
    for (size_t i = 0; i < built.folders.size(); ++i) {
        std::string path;
        for (char c : built.folders[i]) {
            // Inside a quoted TOML string a backslash or a quote needs a backslash in front, or
            // the path would be read wrongly or end early.
            if (c == '\\' || c == '"')
                path += '\\';
            path += c;
        }
        lines += "    { path = \"" + path + "\", label = \"DISK " + std::to_string(i) + "\" },\n";
    }
    lines += "]\ninserted = 1\n";
    return lines;
}

// Accepts digits with an optional K, M or G in either case, as powers of 1024: 1440K is 1440 *
// 1024 = 1474560 and 20M is 20971520. A plain number is taken as bytes.
bool ParseCapacity(const std::string& text, uint64_t* bytes) {
    if (text.empty())
        return false;
    std::string digits = text;
    uint64_t multiplier = 1;
    // Setting this bit lowers a letter and leaves digits alone, which have it already.
    switch (digits.back() | 0x20) {
    case 'k':
        multiplier = 1ull << 10;
        break;
    case 'm':
        multiplier = 1ull << 20;
        break;
    case 'g':
        multiplier = 1ull << 30;
        break;
    }
    if (multiplier != 1)
        digits.pop_back();
    // Checked before the conversion, since stoull throws on an empty text and would accept a sign
    // or leading blanks. A lone "K" is empty by now and is refused.
    if (digits.empty() || digits.size() > 12 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *bytes = std::stoull(digits) * multiplier;
    // A capacity of zero counts as an error, however it is written: 0 and 0K are both refused.
    return *bytes > 0;
}
