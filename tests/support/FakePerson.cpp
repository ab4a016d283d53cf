/*
 * Plays the person at the machine for tests: a port table of functions that record what the
 * program shows or asks, and answer questions from queues planned beforehand. ConnectFakePerson
 * clears the state and plugs the table in, so plans and the callback must be set after it.
 * Questions go through Ask, which may run the callback and use up an answer; plain notices go
 * through Note. The accessors at the end hand out copies of the record.
 */
#include "tests/support/FakePerson.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {

// `lock` guards the other fields. Report answers have a queue of their own because a report's
// event id is a text id, which could equal a question's id in `answers`.
struct Fake {
    std::mutex lock;
    std::vector<PersonEvent> events;
    std::map<uint16_t, std::deque<uint16_t>> answers;
    std::deque<uint16_t> reportAnswers;
    std::function<void(const PersonEvent&)> asked;
};

Fake fake;

void Note(const PersonEvent& event) {
    std::lock_guard<std::mutex> hold(fake.lock);
    fake.events.push_back(event);
}

// Noted, shown to the test's callback (outside the lock: it may read the
// notes), then answered from the plan or `otherwise`.
uint16_t Ask(const PersonEvent& event, uint16_t otherwise) {
    Note(event);
    std::function<void(const PersonEvent&)> asked;
    {
        // Copied under the lock, so a callback that calls OnPersonAsked does not destroy the
        // function that is running.
        std::lock_guard<std::mutex> hold(fake.lock);
        asked = fake.asked;
    }
    if (asked)
        asked(event);
    // The lock is taken again only now, so an answer planned inside the callback already counts
    // for this question.
    std::lock_guard<std::mutex> hold(fake.lock);
    // Looking up an unplanned id adds an empty queue, which falls through to `otherwise`. With {2,
    // 1} planned, the first two asks get 2 and 1, later ones `otherwise`.
    std::deque<uint16_t>& planned =
        event.kind == PersonEvent::Report ? fake.reportAnswers : fake.answers[event.id];
    if (planned.empty())
        return otherwise;
    uint16_t answer = planned.front();
    planned.pop_front();
    return answer;
}

// Turns the fixed handles given out on opening back into dialog ids; another window, such as one
// that gets a status text, has id 0.
uint16_t IdOf(uint32_t dialog) {
    if (dialog == FAKE_WAIT_DIALOG)
        return SHOW_WAIT;
    if (dialog == FAKE_PROGRESS_DIALOG)
        return SHOW_PROGRESS;
    return 0;
}

// The four zeros are number fields that callers fill in where the dialog has something to record.
PersonEvent Shown(uint16_t id, uint32_t window) {
    return {PersonEvent::Dialog, id, 0, 0, 0, 0, window, "", ""};
}

PersonEvent Notice(PersonEvent::Kind kind, uint32_t dialog) {
    return {kind, IdOf(dialog), 0, 0, 0, 0, dialog, "", ""};
}

uint16_t NoteReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                    const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                    uint32_t owner) {
    ReportTexts texts;
    LoadReportTexts(textId, secondTextId, arguments, argumentCount, &texts);
    const char* first = texts.first;
    const char* second = texts.second;
    PersonEvent event{PersonEvent::Report, textId, code, flags, 0, 0, owner, first, second};
    // An unplanned report that offers a retry gets one, so a test of a lasting error should plan
    // the answer that ends it.
    return Ask(event, (flags & ERR_RETRY) != 0 ? ANSWER_RETRY : 0);
}

void AskForDiskette(DisketteRequest* request, uint16_t mediaType, uint32_t owner) {
    PersonEvent event = Shown(ASK_DISKETTE, owner);
    event.number = request->disketteNumber;
    event.steps = request->checkFlags;
    event.mediaType = mediaType;
    event.messageId = request->messageId;
    // The answer is dropped, since this call returns nothing, but a planned one is still used up.
    // The callback runs before the return, so a test can act there as the person would.
    Ask(event, 1);
}

uint16_t AskFileInUse(const FileInUseRecord* record, uint32_t owner) {
    PersonEvent event = Shown(ASK_FILE_IN_USE, owner);
    event.text = record->file;
    event.detail = record->product;
    return Ask(event, IN_USE_RETRY);
}

// Shared by the three questions about a file; the answer is 1 when none is planned.
uint16_t AskAbout(uint16_t question, const char* file, uint32_t owner) {
    PersonEvent event = Shown(question, owner);
    event.text = file;
    return Ask(event, 1);
}

uint16_t AskNewerFile(const char* file, uint32_t owner) {
    return AskAbout(ASK_NEWER_FILE, file, owner);
}

uint16_t AskProtectedFile(const char* file, uint32_t owner) {
    return AskAbout(ASK_PROTECTED_FILE, file, owner);
}

uint16_t AskKeepOldFile(const char* file, uint32_t owner) {
    return AskAbout(ASK_KEEP_OLD_FILE, file, owner);
}

void ShowInformation(const char* text, const char* caption, uint32_t owner, uint16_t helpId) {
    PersonEvent event = Shown(SHOW_INFORMATION, owner);
    event.number = helpId;
    event.text = text;
    event.detail = caption;
    // Noted and not asked: the callback does not run and no planned answer is taken.
    Note(event);
}

uint32_t OpenWaitDialog(uint16_t messageId, uint32_t owner) {
    PersonEvent event = Shown(SHOW_WAIT, owner);
    event.number = messageId;
    Note(event);
    // The same handle every time, so two wait dialogs cannot be told apart in the notes.
    return FAKE_WAIT_DIALOG;
}

uint32_t ShowProgressDialog(uint16_t lastDiskette, uint32_t owner) {
    PersonEvent event = Shown(SHOW_PROGRESS, owner);
    event.number = lastDiskette;
    Note(event);
    return FAKE_PROGRESS_DIALOG;
}

void StepProgress(uint32_t dialog) {
    Note(Notice(PersonEvent::Step, dialog));
}

void SendProgress(uint32_t dialog, uint16_t disketteNumber, uint16_t steps) {
    PersonEvent event = Notice(PersonEvent::Progress, dialog);
    event.number = disketteNumber;
    event.steps = steps;
    Note(event);
}

void PostStatusText(uint32_t window, const char* text) {
    PersonEvent event = Notice(PersonEvent::Text, window);
    event.text = text;
    Note(event);
}

// Serves three port entries, so the notes do not show whether a close was sent, posted or direct.
void Close(uint32_t dialog) {
    Note(Notice(PersonEvent::Close, dialog));
}

void Announce(uint16_t announcement) {
    Note({PersonEvent::Request, announcement, 0, 0, 0, 0, 0, "", ""});
}

void RestartFromDiskette() {
    Announce(ANNOUNCE_RESTART);
}

void ServiceDone() {
    Announce(ANNOUNCE_SERVICE_DONE);
}

// Not const, because ConnectFakePerson swaps `reportError`.
PersonPort port = {
    .reportError = NoteReport,
    .askForDiskette = AskForDiskette,
    .askFileInUse = AskFileInUse,
    .askNewerFile = AskNewerFile,
    .askProtectedFile = AskProtectedFile,
    .askKeepOldFile = AskKeepOldFile,
    .showInformation = ShowInformation,
    .openWaitDialog = OpenWaitDialog,
    .showProgressDialog = ShowProgressDialog,
    .stepProgress = StepProgress,
    .sendProgress = SendProgress,
    .postStatusText = PostStatusText,
    .sendCloseRequest = Close,
    .postCloseRequest = Close,
    .closeDialog = Close,
    .restartFromDiskette = RestartFromDiskette,
    .serviceDone = ServiceDone,
};

} // namespace

void ConnectFakePerson(ReportFunction report) {
    // The port is disconnected before the state is cleared and the table changed, and connected
    // again last.
    ConnectPersonPort(nullptr);
    {
        std::lock_guard<std::mutex> hold(fake.lock);
        fake.events.clear();
        fake.answers.clear();
        fake.reportAnswers.clear();
        fake.asked = nullptr;
    }
    // Null puts NoteReport back after a test that gave its own function. With such a function,
    // reports are not noted here and planned report answers go unused.
    port.reportError = report != nullptr ? report : NoteReport;
    ConnectPersonPort(&port);
}

std::vector<PersonEvent> PersonEvents() {
    std::lock_guard<std::mutex> hold(fake.lock);
    return fake.events;
}

// Filters a copy, keeping the order in which the events were noted.
std::vector<PersonEvent> PersonEventsOf(PersonEvent::Kind kind) {
    std::vector<PersonEvent> of;
    for (const PersonEvent& event : PersonEvents())
        if (event.kind == kind)
            of.push_back(event);
    return of;
}

// Covers questions as well as opened windows, with repeats: a wait dialog followed by two diskette
// requests gives three ids. Reports, steps and closes are left out.
std::vector<uint16_t> PersonDialogIds() {
    std::vector<uint16_t> ids;
    for (const PersonEvent& event : PersonEventsOf(PersonEvent::Dialog))
        ids.push_back(event.id);
    return ids;
}

void PlanAnswers(uint16_t question, std::deque<uint16_t> answers) {
    std::lock_guard<std::mutex> hold(fake.lock);
    // Replaces what was planned for this question, including answers not yet used.
    fake.answers[question] = std::move(answers);
}

void PlanReportAnswers(std::deque<uint16_t> answers) {
    std::lock_guard<std::mutex> hold(fake.lock);
    fake.reportAnswers = std::move(answers);
}

// The callback runs on the thread that asks; an empty function turns it off.
void OnPersonAsked(std::function<void(const PersonEvent&)> asked) {
    std::lock_guard<std::mutex> hold(fake.lock);
    fake.asked = std::move(asked);
}
