#include "response/SelectionFile.h"

#include "base/MemoryPool.h"
#include "base/ServiceState.h"
#include "drives/DirectoryNode.h"
#include "log/Log.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/DurableWrites.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/PathText.h"
#include "platform/kernel/Paths.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"

#include <cstring>

namespace {

constexpr uint16_t MEDIA_525 = 1;

// One piece of the selection text. The first is enough for any ordinary
// selection; more are chained when it is full.
struct SelectionChunk {
    SelectionChunk* next;
    uint16_t length;
    char text[SELECTION_BUFFER_SIZE];
};

struct SelectionText {
    SelectionChunk* first;
    SelectionChunk* last;
};

SelectionChunk* NewChunk() {
    auto* chunk = static_cast<SelectionChunk*>(PoolAlloc(sizeof(SelectionChunk)));
    chunk->next = nullptr;
    chunk->length = 0;
    return chunk;
}

void Append(SelectionText& text, const char* piece, size_t count) {
    while (count > 0) {
        SelectionChunk* chunk = text.last;
        if (chunk->length == SELECTION_BUFFER_SIZE) {
            chunk->next = NewChunk();
            text.last = chunk = chunk->next;
        }
        size_t room = SELECTION_BUFFER_SIZE - chunk->length;
        size_t n = count < room ? count : room;
        std::memcpy(chunk->text + chunk->length, piece, n);
        chunk->length = static_cast<uint16_t>(chunk->length + n);
        piece += n;
        count -= n;
    }
}

void Append(SelectionText& text, const char* piece) {
    Append(text, piece, std::strlen(piece));
}

void FreeText(SelectionText& text) {
    while (text.first) {
        SelectionChunk* next = text.first->next;
        PoolFree(text.first);
        text.first = next;
    }
}

// Fields of the level tables need not end with a zero inside their width.
size_t FieldLength(const char* field, size_t width) {
    return strnlen(field, width);
}

void CopyField(char* destination, const char* field, size_t width) {
    size_t length = FieldLength(field, width);
    std::memcpy(destination, field, length);
    destination[length] = '\0';
}

bool HasBlank(const char* text) {
    return std::strpbrk(text, " \t") != nullptr;
}

// Bytes that no quoted text of the response syntax can carry: a double
// quote ends the quoting, CR is dropped, LF ends the line and Ctrl-Z the
// whole file.
bool IsUnquotable(char c) {
    return c == '"' || c == '\r' || c == '\n' || c == '\x1A';
}

// The text of a field without the bytes it cannot carry, so that the line
// reads back as one token and the lines after it stay lines.
void AppendQuotable(SelectionText& text, const char* field, size_t width) {
    size_t length = FieldLength(field, width);
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || IsUnquotable(field[i])) {
            Append(text, field + start, i - start);
            start = i + 1;
        }
    }
}

// A level is written only when all 8 characters are there and each can be
// carried: anything else would not read back as a level, and leaving the
// line out makes the reader leave the level empty.
bool LevelWritable(const char* level) {
    if (FieldLength(level, LEVEL_WIDTH) != LEVEL_WIDTH)
        return false;
    for (uint16_t i = 0; i < LEVEL_WIDTH; ++i)
        if (IsUnquotable(level[i]))
            return false;
    return true;
}

void AppendIdentity(SelectionText& text) {
    Append(text, ":SERVICE\r\n");
    // Quoted only when it must be: a blank would split it into tokens, and
    // an empty path would leave the line without its argument.
    Append(text, ":LOGFILE ");
    bool quote = serviceState.logPath[0] == '\0' || HasBlank(serviceState.logPath);
    if (quote)
        Append(text, "\"");
    Append(text, serviceState.logPath);
    if (quote)
        Append(text, "\"");
    Append(text, "\r\n");

    const DiskLabel& label = serviceState.packageLabel;
    Append(text, ":NAME \"");
    AppendQuotable(text, label.name, sizeof label.name - 1);
    Append(text, "\"\r\n");
    if (LevelWritable(label.level)) {
        Append(text, ":LEVEL \"");
        Append(text, label.level, LEVEL_WIDTH);
        Append(text, "\"\r\n");
    }
    Append(text, serviceState.mediaType == MEDIA_525 ? ":MEDIATYPE \"525\"\r\n"
                                                     : ":MEDIATYPE \"35\"\r\n");
}

void LogProduct(const ProductRecord& product) {
    char title[TITLE_WIDTH + 1];
    char current[LEVEL_WIDTH + 1];
    char next[LEVEL_WIDTH + 1] = "";
    CopyField(title, product.levelData.title, TITLE_WIDTH);
    CopyField(current, product.levelData.currentLevel, LEVEL_WIDTH);
    if (product.packageProduct)
        CopyField(next, product.packageProduct->levelData.currentLevel, LEVEL_WIDTH);
    MessageArgument arguments[] = {title, product.path ? product.path : "", current, next};
    (void)WriteLogLine(MSG_PRODUCT_WILL_BE_UPDATED, arguments, 4, 0);
}

void AppendProducts(SelectionText& text, const ProductRecord* products) {
    Append(text, ":DIRLIST");
    for (const ProductRecord* p = products; p; p = p->next) {
        if (!p->selected)
            continue;
        Append(text, "  ");
        if (p->path)
            Append(text, p->path);
        LogProduct(*p);
    }
    Append(text, "\r\n");
}

void AppendDirectories(SelectionText& text, const DirectoryNode* directories) {
    (void)WriteLogLine(MSG_DIRECTORIES_TO_UPDATE, nullptr, 0, 0);
    for (const DirectoryNode* d = directories; d; d = d->next) {
        if (!d->selected || !d->path)
            continue;
        Append(text, d->path);
        Append(text, "\r\n");
        (void)WriteLogText(d->path);
    }
    Append(text, ":ENDDIRLIST\r\n");
}

void SetSelectionPath() {
    char* path = serviceState.responsePath;
    path[0] = serviceState.bootDrive[0];
    path[1] = ':';
    std::strcpy(path + 2, SELECTION_FILE_NAME);
}

// Writes the text into a new file at `path`; `created` says whether the
// file was made, so that an error after it is one of the write.
uint16_t WriteChunks(const char* path, const SelectionText& text, bool* created) {
    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t action = 0;
    uint16_t rc = qrx::OpenFile(path, &file, &action, 0, qrx::ATTR_NORMAL,
                                qrx::OPEN_REPLACE_IF_EXISTS | qrx::OPEN_CREATE_IF_NEW,
                                qrx::ACCESS_READWRITE | qrx::SHARE_DENY_WRITE);
    *created = rc == 0;
    if (rc != 0)
        return rc;
    for (const SelectionChunk* chunk = text.first; chunk && rc == 0; chunk = chunk->next) {
        uint32_t done = 0;
        rc = qrx::WriteFile(file, chunk->text, chunk->length, &done);
    }
    uint16_t closed = qrx::CloseFile(file);
    return rc != 0 ? rc : closed;
}

// The file is on the disk when this answers 0: the service that follows
// may change targets, and a restart must then find it.
uint16_t WriteText(const char* path, const SelectionText& text) {
    char temp[qrx::MAX_PATH_LENGTH];
    if (!qrx::SiblingPath(path, SELECTION_TEMP_NAME, temp, sizeof temp))
        return qrx::RC_FILENAME_TOO_LONG;
    bool created = false;
    uint16_t rc = WriteChunks(temp, text, &created);
    // A write that failed leaves no selection: an older one would restart
    // a run that is not this one.
    if (rc != 0 && created)
        (void)qrx::DeleteFile(path); // the write's error is the answer
    // Only this file goes to the disk: a flush of the whole drive would
    // wait for every other program's writes there too.
    if (rc == 0)
        rc = qrx::FlushFile(temp);
    if (rc == 0)
        rc = qrx::RenameOver(temp, path);
    if (rc == 0)
        return qrx::FlushFile(path);
    (void)qrx::DeleteFile(temp); // the failed step's error is the answer
    return rc;
}

} // namespace

qrx::Result WriteSelectionFile(DirectoryNode* directories, ProductRecord* products) {
    SelectionText text;
    text.first = text.last = NewChunk();
    AppendIdentity(text);
    AppendProducts(text, products);
    AppendDirectories(text, directories);

    SetSelectionPath();
    MessageArgument pathArgument(serviceState.responsePath);
    (void)WriteLogLine(MSG_WRITING_SELECTIONS, &pathArgument, 1, 0);
    uint16_t rc = WriteText(serviceState.responsePath, text);
    FreeText(text);
    return rc;
}

namespace {

// Errors are ignored: a refused attribute change shows as a refused delete,
// and a file already gone needs no delete.
void DeleteWithAnyAttributes(const char* path) {
    (void)qrx::SetFileAttributes(path, qrx::ATTR_NORMAL);
    (void)qrx::DeleteFile(path);
}

} // namespace

void DeleteSelectionFiles() {
    DeleteWithAnyAttributes(serviceState.responsePath);
    const char* started = serviceState.startSelectionPath;
    if (started[0] != '\0' && qrx::CompareNoCase(started, serviceState.responsePath) != 0)
        DeleteWithAnyAttributes(started);
}
