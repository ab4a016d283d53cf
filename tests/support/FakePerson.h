#pragma once
// The person as the tests play them: one PersonPort (base/PersonPort.h)
// that notes, in order, every question, box, notice and announcement the
// code below the interface makes, and answers from the test's plan. No
// window is involved: it answers on the thread that asks.
//
// ConnectFakePerson clears the notes and the plan and connects the fake;
// ConnectPersonPort(nullptr) leaves nobody there again. The notes are
// guarded: a test may read them while its worker still runs.

#include "base/PersonPort.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// What was asked, shown or announced (PersonEvent::id).
enum : uint16_t {
    ASK_DISKETTE = 1,
    ASK_FILE_IN_USE,
    ASK_NEWER_FILE,
    ASK_PROTECTED_FILE,
    ASK_KEEP_OLD_FILE,
    SHOW_INFORMATION,
    SHOW_WAIT,
    SHOW_PROGRESS,
    ANNOUNCE_RESTART,
    ANNOUNCE_SERVICE_DONE,
};

// The handles of the fake's Wait and progress dialogs.
constexpr uint32_t FAKE_WAIT_DIALOG = 0x7001;
constexpr uint32_t FAKE_PROGRESS_DIALOG = 0x7002;

struct PersonEvent {
    enum Kind { Dialog, Progress, Step, Text, Close, Request, Report } kind;
    // Dialog: ASK_* or SHOW_*; Request: ANNOUNCE_*; Report: the text id;
    // the notices: SHOW_WAIT or SHOW_PROGRESS for the fake's dialogs, else 0.
    uint16_t id;
    // ASK_DISKETTE: the diskette asked for; SHOW_WAIT: the message;
    // SHOW_PROGRESS: the last diskette; Progress: the diskette; Report: the
    // code.
    uint16_t number;
    // ASK_DISKETTE: the check flags; Progress: the steps; Report: the flags.
    uint16_t steps;
    uint16_t mediaType; // ASK_DISKETTE
    uint16_t messageId; // ASK_DISKETTE
    uint32_t window;    // the owner, or the dialog a notice went to
    std::string text;   // the file, the information, the status line, the report's first text
    std::string detail; // the file-in-use product, the information's caption
};

using ReportFunction = uint16_t (*)(uint16_t code, uint16_t textId, uint16_t secondTextId,
                                    const MessageArgument* arguments, uint16_t argumentCount,
                                    uint16_t flags, uint32_t owner);

// Connects the fake. Reports go to `report` when given; else they are noted
// (kind Report) and answered from the plan of ReportAnswers, then Retry
// when offered, else 0.
void ConnectFakePerson(ReportFunction report = nullptr);

// Everything noted so far, and the events of one kind.
std::vector<PersonEvent> PersonEvents();
std::vector<PersonEvent> PersonEventsOf(PersonEvent::Kind kind);
// The ids of the Dialog events, in order.
std::vector<uint16_t> PersonDialogIds();

// Answers in turn for a question (ASK_*); when they run out the file in
// use is answered Retry and every other question 1.
void PlanAnswers(uint16_t question, std::deque<uint16_t> answers);
void PlanReportAnswers(std::deque<uint16_t> answers);
// Called while a question (ASK_*) or a noted report is up, on the asking
// thread, before the answer.
void OnPersonAsked(std::function<void(const PersonEvent&)> asked);
