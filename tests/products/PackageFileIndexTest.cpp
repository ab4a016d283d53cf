// The first-character index of a product file's entries: every entry the
// reader accepts can be found, whatever the case of its stored name, and a
// file whose entries of one first character are apart is refused.
#include "base/ServiceState.h"
#include "log/Log.h"
#include "products/PackageFile.h"
#include "products/PackageFiles.h"
#include "products/ProductFile.h"
#include "tests/products/ProductTestSupport.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/ProductFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The entries keep the order of `names`, so a test decides which first characters stand together.
// Each media name takes the count of entries already there, M0 for the first and M1 for the
// second, and so differs from its neighbours.
ProductFileLayout WithEntries(const char* title, const std::vector<std::string>& names) {
    ProductFileLayout layout{.level = {.currentLevel = "AB05000_", .title = title}};
    for (const std::string& name : names)
        layout.entries.push_back(
            {.name = name, .mediaName = "M" + std::to_string(layout.entries.size())});
    return layout;
}

// A name of the field's full width has no zero after it, so the length is bounded by
// FILE_NAME_WIDTH and not left to the string constructor.
std::string StoredName(const PackageFile* file) {
    return std::string(file->entry.name, strnlen(file->entry.name, FILE_NAME_WIDTH));
}

} // namespace

TEST(PackageFileIndex, EveryAcceptedEntryIsFoundWhateverItsCase) {
    // Each layout keeps the entries of one first character together once case is folded:
    // "lower.dll" and "LAST.DLL" form one run of L. The runs themselves need no order, as the last
    // layout shows with Z before 1 and the underscore.
    const std::vector<std::vector<std::string>> layouts = {
        {"ALPHA.DLL", "apple.exe", "Avid.Sys", "BETA.EXE", "lower.dll", "LAST.DLL"},
        {"a.dll", "b.dll", "c.dll"},
        {"ONE.DLL"},
        {"Z1.DLL", "z2.dll", "Z3.DLL", "1.DLL", "_X.DLL"},
    };
    for (const auto& names : layouts) {
        SCOPED_TRACE(names.front());
        ResetServiceState();
        MachineFixture m;
        m.Drive('C').File("C:\\PKG\\FIX\\P\\KVT$PROD.001",
                          BuildProductFile(WithEntries("Indexed", names)));
        m.Load();
        PackageProduct* list = nullptr;
        // An assertion that ends the test, since the loop below reads `list->files`.
        ASSERT_EQ(ReadProductFile(&list, "C:\\PKG\\FIX\\P"), 0);
        size_t count = 0;
        for (PackageFile* f = list->files; f; f = f->next, ++count) {
            std::string name = StoredName(f);
            // The comparison is of pointers: the search must answer this very record, not another
            // one of the same first character.
            EXPECT_EQ(FindPackageFile(name.c_str(), list), f) << name;
            std::string upper = name, lower = name;
            // The cast to unsigned char is needed because toupper and tolower are undefined for a
            // negative char.
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(FindPackageFile(upper.c_str(), list), f) << upper;
            EXPECT_EQ(FindPackageFile(lower.c_str(), list), f) << lower;
        }
        // Without the count, an entry dropped by the reader would go unnoticed, as the loop only
        // asks for the names that were read.
        EXPECT_EQ(count, names.size());
        ReleasePackageProducts(&list);
    }
}

// Refused as malformed (1), which the search reports with its message 144;
// the scan stops at it and the products before it stay.
TEST(PackageFileIndex, EntriesOfOneFirstCharacterApartAreMalformed) {
    // In the first case B1.DLL ends the run of A, so A2.DLL would open a second one and the file
    // is refused. The next two show that case does not separate runs: a1.dll and A2.DLL still
    // belong together. The cases with result 0 have one run for each character.
    struct Case {
        std::vector<std::string> names;
        uint16_t result;
    } cases[] = {
        {{"A1.DLL", "B1.DLL", "A2.DLL"}, 1},
        {{"a1.dll", "B1.DLL", "A2.DLL"}, 1},
        {{"A1.DLL", "B1.DLL", "a2.dll"}, 1},
        {{"A1.DLL", "B1.DLL", "C1.DLL", "B2.DLL"}, 1},
        {{"A1.DLL", "a2.dll", "B1.DLL", "b2.dll"}, 0},
        {{"A1.DLL", "A2.DLL", "B1.DLL"}, 0},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& name : c.names)
            what += name + " ";
        SCOPED_TRACE(what);
        ResetServiceState();
        MachineFixture m;
        m.Drive('C');
        // A good product stands on either side of the tested one, so the titles show both that P1
        // is kept and whether the scan went on to P3.
        m.File("C:\\PKG\\FIX\\P1\\KVT$PROD.001",
               BuildProductFile(WithEntries("Before", {"FIRST.DLL"})));
        m.File("C:\\PKG\\FIX\\P2\\KVT$PROD.001", BuildProductFile(WithEntries("Runs", c.names)));
        m.File("C:\\PKG\\FIX\\P3\\KVT$PROD.001",
               BuildProductFile(WithEntries("After", {"LAST.DLL"})));
        m.Load();
        PackageProduct* list = nullptr;
        EXPECT_EQ(ReadPackageProducts(&list, "C:\\PKG"), c.result);
        std::vector<std::string> titles;
        for (const PackageProduct* p = list; p; p = p->next)
            titles.push_back(p->levelData.title);
        if (c.result == 0)
            EXPECT_EQ(titles, (std::vector<std::string>{"Before", "Runs", "After"}));
        else
            EXPECT_EQ(titles, (std::vector<std::string>{"Before"}));
        ReleasePackageProducts(&list);
    }
}

// The search then fails with its general message; the log names the
// product file and what in it is wrong.
TEST(PackageFileIndex, AMalformedEntryListIsNamedInTheLog) {
    // The entry number in the text counts from one: A2.DLL, at index 2 of its list, is entry 3.
    struct Case {
        std::vector<std::string> names;
        const char* line;
    } cases[] = {
        {{"A1.DLL", "B1.DLL", "A2.DLL"},
         "The product file C:\\PKG\\FIX\\P\\KVT$PROD.001 is damaged: entry 3 (A2.DLL) does "
         "not follow the other entries of its first character, so it could never be found."},
        {{"A1.DLL", "B\\1.DLL"},
         "The product file C:\\PKG\\FIX\\P\\KVT$PROD.001 is damaged: entry 2 (B\\1.DLL) is "
         "not a plain file name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ResetServiceState();
        MachineFixture m;
        m.Drive('C').File("C:\\PKG\\FIX\\P\\KVT$PROD.001",
                          BuildProductFile(WithEntries("Damaged", c.names)));
        m.Load();
        // The path has to be set before OpenLog, and the log is opened before the read that writes
        // the line looked for.
        std::strcpy(serviceState.logPath, "C:\\TENDRAK.LOG");
        ResetLogState();
        ASSERT_EQ(OpenLog(), 0);
        PackageProduct* list = nullptr;
        EXPECT_EQ(ReadPackageProducts(&list, "C:\\PKG"), 1);
        // Closed before the file is read back, so that the whole log is on disk when it is
        // compared.
        CloseLog();
        ResetLogState();
        // Binary mode keeps the carriage return, which is part of the line end searched for below.
        std::ifstream in(m.HostPath("C:\\TENDRAK.LOG"), std::ios::binary);
        std::stringstream log;
        log << in.rdbuf();
        EXPECT_NE(log.str().find(std::string(c.line) + "\r\n"), std::string::npos) << log.str();
        ReleasePackageProducts(&list);
    }
}
