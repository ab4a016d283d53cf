// A bad manifest is refused with one line naming the file, the line and
// the key of the fault.

#include "tools/mkpkg/Manifest.h"

#include "tests/mkpkg/MkpkgTestSupport.h"
#include "tests/support/TestTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lines 1 to 12: a valid manifest, to which each case adds or replaces.
const std::string head = R"(name = "Package"
level = "XR000001"
[[products]]
folder = "BASE"
title = "Base"
system-id = 0x1000
version = 0x13
component-id = "560100001"
level = "XR000002"
[[products.files]]
name = "KERNEL.SYS"
source = "files/kernel"
)";

// One bad manifest and the complaint it must cause. The place leaves out the file's name, which
// the test puts in front with a colon.
struct Case {
    const char* what;
    std::string text;
    const char* where; // "LINE: KEY: " as the error must carry it
    const char* why;   // a part of what it says is wrong
};

const Case cases[] = {
    {"a syntax error", head + "pack = yes\n", "13: (syntax): ", ""},
    {"an unknown key", head + "colour = 1\n", "13: products[0].files[0].colour: ", "unknown key"},
    {"an unknown top-level key", "levels = 1\n" + head, "1: levels: ", "unknown key"},
    // Keys that would run into the line or the complaint are quoted.
    {"an empty key", head + "\"\" = 1\n", "13: products[0].files[0].\"\": ", "unknown key"},
    {"an empty top-level key", "\"\" = 1\n" + head, "1: \"\": ", "unknown key"},
    {"a key holding a colon and a blank", head + "\"size: 5\" = 1\n",
     "13: products[0].files[0].\"size: 5\": ", "unknown key"},
    {"a key holding quotes and a backslash", "'a\"\\b' = 1\n" + head,
     "1: \"a\\\"\\\\b\": ", "unknown key"},
    {"a level of seven characters",
     head + "[[products]]\nfolder = \"B\"\ntitle = \"T\"\n"
            "system-id = 1\nversion = 1\ncomponent-id = \"C\"\n"
            "level = \"XR00001\"\n",
     "19: products[1].level: ", "eight characters"},
    {"a name that is no 8.3 name", head + "[[products.files]]\nname = \"LONGNAME1.DLL\"\n",
     "14: products[0].files[1].name: ", "cannot be a file name on the target"},
    {"a name with a character no target name holds",
     head + "[[products.files]]\nname = \"A*B.DLL\"\n",
     "14: products[0].files[1].name: ", "cannot be a file name"},
    {"a media name with a blank", head + "media = \"K S.SYS\"\n",
     "13: products[0].files[0].media: ", "cannot be a file name"},
    {"a folder name that is no file name", head + "[[products]]\nfolder = \"FIX:1\"\n",
     "14: products[1].folder: ", "cannot be a file name"},
    {"a flag nobody knows", head + "flags = [\"CHECK_STAMP\", \"SHINY\"]\n",
     "13: products[0].files[0].flags[1]: ", "no flag"},
    {"an added file without the name it is added beside", head + "flags = [\"ADD_BESIDE\"]\n",
     "10: products[0].files[0].alternate: ", "is missing"},
    {"a version beyond its byte",
     head + "[[products]]\nfolder = \"B\"\ntitle = \"T\"\nsystem-id = 1\nversion = 0x100\n"
            "component-id = \"C\"\nlevel = \"XR000002\"\n",
     "17: products[1].version: ", "between 0 and 255"},
    {"a date with an offset", head + "date = 2024-05-01T10:30:00Z\n",
     "13: products[0].files[0].date: ", "local date"},
    {"a date before 1980", head + "date = 1979-12-31 10:30:00\n",
     "13: products[0].files[0].date: ", "1980"},
    {"machine bytes that are not three", head + "machine = [1, 2]\n",
     "13: products[0].files[0].machine: ", "model"},
    {"a user exit that is neither .cmd nor .exe",
     head + "[[products]]\nfolder = \"B\"\ntitle = \"T\"\nsystem-id = 1\nversion = 1\n"
            "component-id = \"C\"\nlevel = \"XR000002\"\nexit = \"exit.sh\"\n",
     "20: products[1].exit: ", ".cmd"},
    {"a product without files", R"(level = "XR000001"
[[products]]
folder = "BASE"
title = "Base"
system-id = 1
version = 1
component-id = "C"
level = "XR000002"
)",
     "2: products[0].files: ", "is missing"},
    {"no level", "name = \"P\"\n", "1: level: ", "is missing"},
    {"two products in one folder",
     head + "[[products]]\nfolder = \"base\"\ntitle = \"T\"\n"
            "system-id = 1\nversion = 1\ncomponent-id = \"C\"\n"
            "level = \"XR000002\"\n[[products.files]]\n"
            "name = \"A\"\nsource = \"a\"\n",
     "14: products[1].folder: ", "already another product's folder"},
    {"two files of one media name",
     head + "[[products.files]]\nname = \"K.SYS\"\n"
            "media = \"kernel.sys\"\nsource = \"k\"\n",
     "15: products[0].files[1].media: ", "already another file's media name"},
    {"a media name the product file takes", head + "media = \"KVT$PROD.001\"\n",
     "13: products[0].files[0].media: ", "product file"},
    {"a title longer than its field",
     head + "[[products]]\nfolder = \"B\"\ntitle = \"" + std::string(80, 'T') + "\"\n",
     "15: products[1].title: ", "longer than 79"},
    {"an attribute table that is a text", head + "attributes = \".VERSION=1\"\n",
     "13: products[0].files[0].attributes: ", "table of texts"},
    {"an empty version", head + "version = \"\"\n",
     "13: products[0].files[0].version: ", "must not be empty"},
    {"an attribute of the host layer's own", head + "attributes = { \"qrx.created\" = \"1\" }\n",
     "13: products[0].files[0].attributes.\"qrx.created\": ", "keeps for itself"},
    {"an attribute name beyond ASCII", head + "attributes = { \"V\u00c9R\" = \"1\" }\n",
     "13: products[0].files[0].attributes.\"V\u00c9R\": ", "printable ASCII"},
    {"the version given twice",
     head + "version = \"COMP:3.0\"\nattributes = { \".version\" = \"COMP:3.1\" }\n",
     "14: products[0].files[0].attributes.\".version\": ", "a second time"},
    {"an attribute value that is no text", head + "attributes = { NOTE = 3 }\n",
     "13: products[0].files[0].attributes.\"NOTE\": ", "must be a string"},
    {"attributes beyond one block",
     head + "attributes = { A = \"" + std::string(40000, 'a') + "\", B = \"" +
         std::string(40000, 'b') + "\" }\n",
     "13: products[0].files[0].attributes: ", "more than the 65536"},
    {"a revision of two digits",
     head + "[[products]]\nfolder = \"B\"\ntitle = \"T\"\n"
            "system-id = 1\nversion = 1\ncomponent-id = \"C\"\n"
            "level = \"XR000002\"\nrevision = 10\n",
     "20: products[1].revision: ", "between 0 and 9"},
};

TEST(ManifestErrors, NameTheFileTheLineAndTheKey) {
    const std::string file = "/pkg/manifest.toml";
    // Several rows break off after the faulty key, as "FIX:1" does, so they also require that a
    // bad value is reported ahead of the required keys that are absent after it.
    for (const Case& c : cases) {
        PackageManifest manifest;
        std::string error;
        EXPECT_FALSE(ReadManifest(c.text, file, &manifest, &error)) << c.what;
        // Searching backwards from position 0 can match only at the start, so the place must open
        // the message and not merely occur in it.
        EXPECT_EQ(error.rfind(file + ":" + c.where, 0), 0u) << c.what << ": " << error;
        // The syntax row has an empty reason, which is found in any message; its wording is left
        // open.
        EXPECT_NE(error.find(c.why), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": one line";
    }
}

// `count` file tables after the head's one, each two lines.
std::string MoreFiles(int count) {
    // The number makes the names differ, as two files of one product may not share a media name.
    // Even F65534.DAT stays within eight characters and three. The shared source "f" need not
    // exist, because reading a manifest does not open the sources.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[[products.files]]\nname = \"F" + std::to_string(i) + ".DAT\"\nsource = \"f\"\n";
    return text;
}

// `count` products after the head's one, each with one file.
std::string MoreProducts(int count) {
    // Folders P0, P1 and so on differ from one another and from head's BASE, since a repeated
    // folder is refused. The file name A can repeat because media names have to differ only within
    // one product.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[[products]]\nfolder = \"P" + std::to_string(i) +
                "\"\ntitle = \"T\"\nsystem-id = 1\nversion = 1\ncomponent-id = \"C\"\n"
                "level = \"XR000002\"\n[[products.files]]\nname = \"A\"\nsource = \"a\"\n";
    return text;
}

// `count` directory texts of 200 characters, on line 13.
std::string Directories(int count) {
    // "C:\" and 197 letters make 200 characters, or 201 bytes with the closing zero. TOML's single
    // quotes keep the backslash literal.
    std::string text = "directories = [";
    for (int i = 0; i < count; ++i)
        text += std::string(i ? ", " : "") + "'C:\\" + std::string(197, 'D') + "'";
    return text + "]\n";
}

// What the package's formats cannot hold, at the sizes where they stop;
// one size less is read.
TEST(ManifestErrors, WhatTheFormatsCannotHoldIsRefused) {
    // A pair of manifests on either side of one limit, with the complaint expected for the larger.
    struct Limit {
        const char* what;
        std::string text;    // refused
        std::string fitting; // read
        const char* where;
        const char* why;
    };
    // 12 lines of head; the product's directories go before its files.
    const std::string product = head.substr(0, head.find("[[products.files]]"));
    const std::string files = head.substr(head.find("[[products.files]]"));
    const Limit limits[] = {
        // 326 texts of 200 characters and their zeros take 65,527 bytes.
        {"a directory list beyond its 16-bit length", product + Directories(327) + files,
         product + Directories(326) + files, "10: products[0].directories: ",
         "65728 bytes as a directory list; a product file holds at most 65535"},
        {"a product of 65,536 files", head + MoreFiles(65535), head + MoreFiles(65534),
         "10: products[0].files: ", "holds 65536 files; a product file holds at most 65535"},
        {"a package of 1000 products", head + MoreProducts(999), head + MoreProducts(998),
         "3: products: ", "holds 1000 products; a package names at most 999"},
        {"a diskette number beyond its 16 bits", head + "diskette = 65536\n",
         head + "diskette = 65535\n", "13: products[0].files[0].diskette: ", "between 1 and 65535"},
        {"an update word beyond its 16 bits", product + "update-word = 65536\n" + files,
         product + "update-word = 65535\n" + files,
         "10: products[0].update-word: ", "between 0 and 65535"},
    };
    const std::string file = "/pkg/manifest.toml";
    for (const Limit& c : limits) {
        PackageManifest manifest;
        std::string error;
        EXPECT_FALSE(ReadManifest(c.text, file, &manifest, &error)) << c.what;
        EXPECT_EQ(error.rfind(file + ":" + c.where, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.what << ": " << error;
        // Without this half, a reader that stopped well below the limit could still pass the
        // checks above. It reads into the manifest that the refused text was given, so a failed
        // read must not spoil the object for the next one.
        EXPECT_TRUE(ReadManifest(c.fitting, file, &manifest, &error)) << c.what << ": " << error;
    }
}

// A manifest of several MiB, as a package of 100,000 files has, is read
// whole; beyond the 64 MiB bound against hostile input the file is refused
// before it is read.
TEST(ManifestErrors, LargeManifestsAreReadAndTheBoundIsSixtyFourMiB) {
    const std::filesystem::path root = TestTempFolder();
    const std::filesystem::path large = root / "large.toml";
    // The order matters: a file table belongs to the product opened last. With the files first,
    // products[0] gets head's one and 60,000 more; after MoreProducts they would go to the second
    // product.
    std::string text = head + MoreFiles(60000) + MoreProducts(1);
    // A file table takes about 50 bytes, so 60,000 of them come to roughly 3 MB, above the 2 MiB
    // asked for here.
    ASSERT_GT(text.size(), 2u << 20);
    WriteText(large, text);
    PackageManifest manifest;
    std::string error;
    // LoadManifest takes a path and reads the file itself, unlike ReadManifest, which is handed
    // the text; the size bound is tested through this call.
    ASSERT_TRUE(LoadManifest(large.string(), &manifest, &error)) << error;
    EXPECT_EQ(manifest.products.size(), 2u);
    EXPECT_EQ(manifest.products[0].files.size(), 60001u);

    const std::filesystem::path huge = root / "huge.toml";
    // The file begins as a valid manifest and is then stretched to 67,108,865 bytes, one past the
    // bound.
    WriteText(huge, head);
    ASSERT_EQ(truncate(huge.c_str(), (off_t{64} << 20) + 1), 0); // sparse: no disk taken
    EXPECT_FALSE(LoadManifest(huge.string(), &manifest, &error));
    EXPECT_EQ(error, huge.string() + ":0: (file): is not a readable manifest of at most 64 MiB");
}

TEST(ManifestErrors, TheValidHeadReadsWithItsDefaults) {
    PackageManifest manifest;
    std::string error;
    ASSERT_TRUE(ReadManifest(head, "/pkg/manifest.toml", &manifest, &error)) << error;
    // An ASSERT, because the lines below index the first product.
    ASSERT_EQ(manifest.products.size(), 1u);
    const ManifestFile& file = manifest.products[0].files[0];
    EXPECT_EQ(file.source, "/pkg/files/kernel") << "relative to the manifest's folder";
    // Head gives no media name, so the file's target name is used.
    EXPECT_EQ(file.mediaName, "KERNEL.SYS");
    EXPECT_FALSE(file.pack);
    EXPECT_FALSE(file.date);
    // The default comes from the product's own level, not from the package's XR000001.
    EXPECT_EQ(manifest.products[0].level.previousLevel, "XR000002");
}

} // namespace
