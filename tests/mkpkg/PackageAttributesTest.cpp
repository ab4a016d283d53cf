// A file's extended attributes reach the package: from the manifest
// (`version`, `attributes`) and from the source file's own, on the media
// file as the host layer keeps them and, for a packed file, in its block.

#include "tests/mkpkg/MkpkgTestSupport.h"
#include "tests/support/TestTempFolder.h"
#include "tools/mkpkg/Manifest.h"
#include "tools/mkpkg/PackageBuilder.h"
#include "tools/unpack/PackedReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sys/xattr.h>

namespace fs = std::filesystem;

namespace {

// Builds small packages from files that carry extended attributes and compares what arrives on the
// media. The fixture sets attributes on source files with setxattr, then runs a manifest through
// ReadManifest and BuildPackage. One helper collects the attributes of the finished host file,
// another those stored inside a packed file; both return the same map type, so one expected value
// can check both. The temporary folder must lie on a file system that accepts user attributes, or
// SetHost fails.
const std::string manifestHead = R"(level = "XR000001"
[[products]]
folder = "BASE"
title = "Base"
system-id = 0x1000
version = 0x13
component-id = "560100001"
level = "XR000002"
)";

struct Attribute {
    std::string value;
    int flags = 0;
    // Lets EXPECT_EQ compare whole maps, so an attribute too many fails a test just as a wrong
    // value or flag does.
    bool operator==(const Attribute&) const = default;
};
using Attributes = std::map<std::string, Attribute>;

// The named attributes of a host file in the host layer's form.
Attributes HostAttributes(const fs::path& path) {
    Attributes found;
    char names[4096];
    ssize_t length = listxattr(path.c_str(), names, sizeof names);
    // listxattr returns the names one after another, each closed by a zero, so a step is the
    // name's length and one. A failure gives -1 and the loop does not run.
    for (ssize_t at = 0; at > -1 && at < length; at += std::strlen(names + at) + 1) {
        std::string host = names + at;
        // Flag records under user.QRX. are read together with the attribute they belong to, not
        // listed as attributes themselves.
        if (host.rfind("user.QRX.", 0) == 0 || host.rfind("user.", 0) != 0)
            continue;
        char value[512], flag = 0;
        ssize_t n = getxattr(path.c_str(), host.c_str(), value, sizeof value);
        std::string name = host.substr(5);
        bool flagged = getxattr(path.c_str(), ("user.QRX.FLAG." + name).c_str(), &flag, 1) == 1;
        // A value over 512 bytes makes getxattr fail and would show here as empty, so test values
        // must stay below that. The cast keeps a flag of 0x80 at 128 where char is signed.
        found[name] = {std::string(value, std::max<ssize_t>(n, 0)),
                       flagged ? static_cast<uint8_t>(flag) : 0};
    }
    return found;
}

Attributes BlockAttributes(const std::vector<uint8_t>& file) {
    PackedHeader header{};
    PackedFault fault{};
    EXPECT_EQ(ReadPackedHeader(file.data(), file.size(), &header, &fault), 0) << fault.text;
    struct At {
        const std::vector<uint8_t>* file;
        size_t at;
    } source{&file, header.attributeOffset};
    // The lambda captures nothing; its position in the file travels through the context pointer
    // and advances with each read. Near the end of the file it reports fewer bytes than were asked
    // for.
    auto read = [](void* context, uint8_t* buffer, uint32_t count, uint32_t* done) -> uint16_t {
        At* a = static_cast<At*>(context);
        *done = static_cast<uint32_t>(std::min<size_t>(count, a->file->size() - a->at));
        std::memcpy(buffer, a->file->data() + a->at, *done);
        a->at += *done;
        return 0;
    };
    std::vector<PackedAttribute> list;
    EXPECT_EQ(ReadPackedAttributes(header, PackedSource{&source, read}, &list, &fault), 0)
        << fault.text;
    Attributes found;
    for (const PackedAttribute& a : list)
        found[a.name] = {a.value, a.flags};
    return found;
}

class PackageAttributes : public ::testing::Test {
  protected:
    void SetUp() override {
        root =
            fs::path(TestTempPath(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run of the same test left behind.
        fs::remove_all(root);
        for (const char* program : {"unpack", "tool", "help", "cmd"})
            WriteText(root / "programs" / program, "p");
    }
    // The value's size is passed on, so embedded zeros survive. A failed ASSERT here leaves this
    // helper but does not stop the calling test.
    void SetHost(const std::string& file, const std::string& name, const std::string& value) {
        ASSERT_EQ(setxattr((root / file).c_str(), name.c_str(), value.data(), value.size(), 0), 0)
            << name;
    }
    bool Build(const std::string& files, std::string* error) {
        PackageManifest manifest;
        // No pkg.toml is written; its path makes relative sources such as "a" resolve inside root.
        if (!ReadManifest(manifestHead + files, (root / "pkg.toml").string(), &manifest, error))
            return false;
        BuildOptions options;
        options.output = (root / "out").string();
        options.unpackTool = (root / "programs/unpack").string();
        options.tool = (root / "programs/tool").string();
        options.helpLibrary = (root / "programs/help").string();
        options.commandProcessor = (root / "programs/cmd").string();
        BuiltPackage built;
        return BuildPackage(manifest, options, &built, error);
    }
    fs::path root;
};

} // namespace

TEST_F(PackageAttributes, TheManifestsAndTheSourcesOwnGoOnTheMediaAndInTheBlock) {
    WriteText(root / "a", "packed content");
    WriteText(root / "b", "plain content");
    SetHost("a", "user.NOTE", "from the source");
    SetHost("b", "user.NOTE", "replaced");
    SetHost("b", "user.QRX.FLAG.NOTE", "\x80");
    SetHost("b", "user.DOSATTRIB", "0x20"); // the layer's record: not an attribute
    SetHost("b", "user.KVT.FILENAME", std::string("B\0", 2));
    std::string error;
    ASSERT_TRUE(Build(R"([[products.files]]
name = "A.DLL"
source = "a"
pack = true
version = "COMP:3.0"
[[products.files]]
name = "B.TXT"
source = "b"
attributes = { note = "from the manifest", "X.Y" = "1" }
)",
                      &error))
        << error;
    // Text from the manifest gains a closing zero and the flag 0x80: "COMP:3.0" is eight
    // characters and is stored as nine bytes. The source's own NOTE keeps its bytes and has flag
    // 0.
    const Attributes a = {{".VERSION", {std::string("COMP:3.0\0", 9), 0x80}},
                          {"NOTE", {"from the source", 0}}};
    // The manifest's note replaces the source's NOTE although the case differs, and its spelling
    // is kept. HostAttributes would list DOSATTRIB, so its absence here shows that the builder
    // left it out.
    const Attributes b = {{"KVT.FILENAME", {std::string("B\0", 2), 0}},
                          {"note", {std::string("from the manifest\0", 18), 0x80}},
                          {"X.Y", {std::string("1\0", 2), 0x80}}};
    fs::path media = root / "out" / "FIX" / "BASE";
    EXPECT_EQ(HostAttributes(media / "A.DLL"), a);
    EXPECT_EQ(BlockAttributes(HostBytes(media / "A.DLL")), a);
    EXPECT_EQ(HostAttributes(media / "B.TXT"), b);
    EXPECT_EQ(HostBytes(media / "B.TXT").size(), 13u) << "a plain file stays its content";
}

TEST_F(PackageAttributes, RefusesASourceAttributeNoPackageCanCarry) {
    WriteText(root / "a", "content");
    // The manifest below has no fault of its own; the name outside ASCII comes in with the source
    // file.
    SetHost("a", "user.VERSIÓN", "1");
    std::string error;
    EXPECT_FALSE(Build("[[products.files]]\nname = \"A.DLL\"\nsource = \"a\"\n", &error));
    EXPECT_NE(error.find("user.VERSIÓN cannot go on a package"), std::string::npos) << error;
    // The refusal must not leave a media file behind.
    EXPECT_FALSE(fs::exists(root / "out" / "FIX" / "BASE" / "A.DLL"));
}
