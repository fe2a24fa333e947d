// Pastes and the board's encoding: what the encoding cannot carry is said
// before the first byte goes (in the question, or the status line), and our
// colour copy made on a page of one encoding reaches a page of another in
// that page's bytes.
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <string>

#include "app/app_session_page.h"
#include "gui_support.h"
#include "session/paste.h"

namespace {

class PasteEncodingTest : public GuiTest {
protected:
    // Opens a page on `host` through the connect dialog, reading the board in `kind`.
    bool ConnectWith(LoopbackHost& host, EncodingKind kind) {
        const int before = host.accepted;
        QTimer::singleShot(0, Form3, [&] {
            Form3->Edit1->setText(QStringLiteral("127.0.0.1:%1").arg(host.Port()));
            Form3->cbb1->setCurrentIndex(Form3->cbb1->findData(static_cast<int>(kind)));
            Form3->Button1->click();
        });
        form->btn1->click();
        return host.WaitForClient(before + 1) && WaitFor([&] { return form->idt1()->Connected(); });
    }
};

struct NoteCase {
    const char* name;
    QString text;
    bool asked;          // the paste asks first (more than one line)
    int unmappable;      // characters that go as "?"
    QByteArray sent;
};

void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

const NoteCase NoteCases[] = {
    {"OneLine", QString::fromUtf8("end 😀"), false, 1, "end ?"},
    {"Asked", QString::fromUtf8("one\n😀 and 😀"), true, 2, "one\r? and ?"},
    {"AllCarried", QString::fromUtf8("中文"), false, 0, "\xa4\xa4\xa4\xe5"},
    {"AskedAllCarried", QString::fromUtf8("中\n文"), true, 0, "\xa4\xa4\r\xa4\xe5"},
};

class PasteNoteTest : public PasteEncodingTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(PasteNoteTest, IsShownBeforeTheFirstByteGoes) {
    const NoteCase& c = GetParam();
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    form->ts1()->pasteQuestions = {1, true};
    Session* session = form->CurrentSession();
    const QString note = PasteUnmappableText(c.unmappable, session->BoardEncoding());
    const std::size_t before = form->idt1()->SendCount();
    // How many writes had gone when the note was first shown, in the status or the question.
    std::optional<std::size_t> sentAtNote;
    QObject::connect(session, &Session::StatusChanged, [&] {
        if (!sentAtNote && session->Status().contains(note)) sentAtNote = form->idt1()->SendCount() - before;
    });
    QObject context;
    bool asked = false, questionNoted = false;
    WhenModal<QMessageBox>(&context, QStringLiteral("pasteQuestion"), [&](QMessageBox& box) {
        asked = true;
        questionNoted = box.text().contains(note);
        if (!sentAtNote && questionNoted) sentAtNote = form->idt1()->SendCount() - before;
        box.button(QMessageBox::Yes)->click();
    });
    host.Forget();
    form->ts1()->PasteText(c.text);
    ASSERT_TRUE(host.WaitForEnd(c.sent.right(2)));
    EXPECT_EQ(host.received.toHex(' '), c.sent.toHex(' '));
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(questionNoted, c.asked && c.unmappable > 0) << "the question says it too";
    if (c.unmappable > 0) {
        ASSERT_TRUE(sentAtNote.has_value()) << "the note was never shown";
        EXPECT_EQ(*sentAtNote, 0u) << "the note came after bytes had gone";
        EXPECT_EQ(session->Status(), note) << "and it stays after the paste";
    } else {
        EXPECT_FALSE(sentAtNote.has_value());  // "有 0 個字元" is never said
        EXPECT_TRUE(session->Status().isEmpty()) << session->Status().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Pastes, PasteNoteTest, ::testing::ValuesIn(NoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CarryCase {
    const char* name;
    EncodingKind copiedOn, pastedOn;
    QByteArray shown;    // what the first page's host draws on its top row
    int cols;            // the cells of it copied
    QByteArray sent;     // what the second page's host gets
    int unmappable;
};

void PrintTo(const CarryCase& c, std::ostream* out) { *out << c.name; }

const CarryCase CarryCases[] = {
    // 中 red, 文 red and blue (its halves apart), x blue.
    {"Big5ToUtf8", EncodingKind::Big5Uao, EncodingKind::Utf8, "\x1b[1;31m\xa4\xa4\xa4\x1b[34m\xe5x\x1b[m", 5,
     "\x15[1;31m\xe4\xb8\xad\xe6\x96\x87\x15[34mx\x15[m\r", 0},
    {"Utf8ToBig5", EncodingKind::Utf8, EncodingKind::Big5Uao, "\x1b[33m\xe4\xb8\xad\xf0\x9f\x98\x80\x1b[m", 4,
     "\x15[33m\xa4\xa4?\x15[m\r", 1},
    {"Big5ToGb18030", EncodingKind::Big5Uao, EncodingKind::Gb18030, "\x1b[32m\xa4\xa4\xa4\xe5", 4,
     "\x15[32m\xd6\xd0\xce\xc4\x15[m\r", 0},
};

class ColourPasteTest : public PasteEncodingTest, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(ColourPasteTest, GoesInTheBytesOfThePageItIsPastedOn) {
    const CarryCase& c = GetParam();
    LoopbackHost first, second;
    ASSERT_TRUE(ConnectWith(first, c.copiedOn));
    first.Send(c.shown);
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().cursorCol == c.cols; }));
    form->CurrentSession()->SelectCells({{0, 0}, {0, c.cols - 1}});
    form->ts1()->CopyColourSelection();

    ASSERT_TRUE(ConnectWith(second, c.pastedOn));  // a page of its own: the first is connected
    ASSERT_EQ(form->CurrentSession()->BoardEncoding().Kind(), c.pastedOn);
    std::optional<std::size_t> sentAtNote;
    const QString note = PasteUnmappableText(c.unmappable, form->CurrentSession()->BoardEncoding());
    const std::size_t before = form->idt1()->SendCount();
    QObject::connect(form->CurrentSession(), &Session::StatusChanged, [&] {
        if (!sentAtNote && form->CurrentSession()->Status().contains(note))
            sentAtNote = form->idt1()->SendCount() - before;
    });
    // One line without control characters: no question, though UTF-8 and
    // UAO bytes of 0x80 to 0x9F are C1 controls when read as Latin-1.
    QObject context;
    bool asked = false;
    WhenModal<QMessageBox>(&context, QStringLiteral("pasteQuestion"), [&](QMessageBox& box) {
        asked = true;
        box.button(QMessageBox::Yes)->click();
    });
    second.Forget();
    form->ts1()->PasteFrom(QClipboard::Clipboard);
    ASSERT_TRUE(second.WaitForEnd("\x15[m\r"));
    EXPECT_FALSE(asked);
    EXPECT_EQ(second.received.toHex(' '), c.sent.toHex(' '));
    EXPECT_TRUE(first.received.isEmpty() || !first.received.contains("\x15[m")) << "nothing pasted on the first page";
    EXPECT_EQ(sentAtNote, c.unmappable > 0 ? std::optional<std::size_t>(0) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Copies, ColourPasteTest, ::testing::ValuesIn(CarryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
