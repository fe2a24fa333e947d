// The input method's composing text drawn at the cursor: its cells in
// pixels, the screen model untouched, the caret's cell for the candidate
// window, and a composition cut short by a dialog or another window.
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <QWindow>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gui_support.h"

namespace {

const QColor Silver(192, 192, 192);
const QColor Highlight(48, 140, 198);  // an input method's own selection colours
const QColor HighlightText(Qt::white);

// "ㄋㄧˇ" as the input method hands it over, with or without its formatting:
// the whole text underlined, the middle letter selected, the caret before it.
QList<QInputMethodEvent::Attribute> Formatting(bool formatted) {
    if (!formatted) return {};
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::DashUnderline);
    QTextCharFormat selected;
    selected.setBackground(Highlight);
    selected.setForeground(HighlightText);
    return {{QInputMethodEvent::TextFormat, 0, 3, underline},
            {QInputMethodEvent::TextFormat, 1, 1, selected},
            {QInputMethodEvent::Cursor, 1, 1, QVariant()}};
}

class PreeditTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(ConnectTo(host));
    }
    // Board text under and around where the composition goes; the cursor at (row, col).
    void ShowBoard(int row, int col) {
        host.Send("\x1b[3;1HID: \xa4\xa4\xa4\xe5 xyz\x1b[4;71Habcdefghij\x1b[5;1Hklmnop\x1b[" +
                  QByteArray::number(row + 1) + ';' + QByteArray::number(col + 1) + 'H');
        ASSERT_TRUE(WaitForScreen([&] { return form->screen().cursorRow == row && form->screen().cursorCol == col; }))
            << "wait for the board's cursor";
        // The mark in its yellow phase, so that it shows wherever it is.
        form->Timer1Timer();
        if (!form->CursorBlinkOn()) form->Timer1Timer();
    }
    void Compose(const QString& text, const QList<QInputMethodEvent::Attribute>& attributes = {}) {
        QInputMethodEvent event(text, attributes);
        QCoreApplication::sendEvent(form->edt1(), &event);
    }
    void Commit(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(form->edt1(), &event);
    }
    QImage Picture() { return form->PaintBox1()->grab().toImage(); }
    QRect Cells(int row, int col, int columns) const {
        const CellGeometry g = form->ScreenCells();
        return {col * g.cellWidth, row * g.rowPitch, columns * g.cellWidth, g.rowPitch};
    }
    // The caret's cell the input method reads, in the window's coordinates.
    QRect ReportedCaret() const {
        const QRect r = form->edt1()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        return {form->edt1()->mapTo(form, r.topLeft()), r.size()};
    }
    QRect CellInWindow(int row, int col) const {
        const QRect cell = Cells(row, col, 1);
        return {form->PaintBox1()->mapTo(form, cell.topLeft()), cell.size()};
    }
    QByteArray SentBy(const std::function<void()>& action) { return ::SentBy(host, form->edt1(), action); }
    LoopbackHost host;
};

// Samples of one cell, all in pixels no glyph can reach, or whose colour a
// glyph shares: the band's last line (fill), the baseline (underline) and
// the line under the glyph (the cursor mark, when it stands there).
struct Probe {
    QColor fill, underline, mark;
};
Probe ProbeCell(const QImage& picture, const CellGeometry& g, int ascent, int row, int col) {
    const int x = col * g.cellWidth + g.cellWidth / 2, y = row * g.rowPitch;
    return {picture.pixelColor(x, y + g.rowPitch - 1), picture.pixelColor(x, y + ascent),
            picture.pixelColor(x, y + g.glyphHeight)};
}

struct Place {
    int row, col;
};

struct PreeditCase {
    std::string name;
    Place cursor;
    bool formatted;
    bool commit;                // ended by a commit, else cancelled by the input method
    std::vector<Place> chars;   // where ㄋ, ㄧ and ˇ go, two cells each
    std::vector<QColor> fills;  // and their fills
    Place caret;                // where the cursor mark goes
};
void PrintTo(const PreeditCase& c, std::ostream* os) { *os << c.name; }

const std::vector<PreeditCase> PreeditCases = {
    {"PlainThenCommit", {2, 4}, false, true, {{2, 4}, {2, 6}, {2, 8}}, {Silver, Silver, Silver}, {2, 10}},
    {"PlainThenCancel", {2, 4}, false, false, {{2, 4}, {2, 6}, {2, 8}}, {Silver, Silver, Silver}, {2, 10}},
    {"FormattedThenCommit", {2, 4}, true, true, {{2, 4}, {2, 6}, {2, 8}}, {Silver, Highlight, Silver}, {2, 6}},
    {"FormattedThenCancel", {2, 4}, true, false, {{2, 4}, {2, 6}, {2, 8}}, {Silver, Highlight, Silver}, {2, 6}},
    {"ReachesColumn80ThenCancel", {3, 76}, false, false, {{3, 76}, {3, 78}, {4, 0}}, {Silver, Silver, Silver}, {4, 2}},
};

class PreeditDrawTest : public PreeditTest, public ::testing::WithParamInterface<PreeditCase> {};

TEST_P(PreeditDrawTest, DrawsOverTheCellsAndLeavesTheScreenAlone) {
    const PreeditCase& c = GetParam();
    ShowBoard(c.cursor.row, c.cursor.col);
    const auto model = std::make_unique<ScreenBuffer>(form->screen());
    const QImage before = Picture();
    const CellGeometry g = form->ScreenCells();
    const int ascent = QFontMetrics(form->PaintBox1()->font()).ascent();

    Compose(QString::fromUtf8("ㄋㄧˇ"), Formatting(c.formatted));
    const QImage during = Picture();
    for (std::size_t i = 0; i < c.chars.size(); ++i) {
        const Place at = c.chars[i];
        const Probe probe = ProbeCell(during, g, ascent, at.row, at.col);
        EXPECT_EQ(probe.fill, c.fills[i]) << "fill of character " << i;
        const QColor text = c.fills[i] == Highlight ? HighlightText : QColor(Qt::black);
        EXPECT_EQ(probe.underline, text) << "underline of character " << i;
        // The glyph itself: some pixel of its band in the text colour.
        const QRect band = Cells(at.row, at.col, 2).adjusted(0, 0, 0, -(g.rowPitch - ascent));
        bool ink = false;
        for (int y = band.top(); y < band.bottom() && !ink; ++y)
            for (int x = band.left(); x <= band.right() && !ink; ++x) ink = during.pixelColor(x, y) == text;
        EXPECT_TRUE(ink) << "glyph of character " << i;
    }
    EXPECT_EQ(ProbeCell(during, g, ascent, c.caret.row, c.caret.col).mark, QColor(Qt::yellow)) << "mark at the caret";
    if (c.caret.row != c.cursor.row || c.caret.col != c.cursor.col) {
        EXPECT_NE(ProbeCell(during, g, ascent, c.cursor.row, c.cursor.col).mark, QColor(Qt::yellow));
    }
    EXPECT_TRUE(form->screen() == *model) << "the screen model is not changed";

    if (c.commit) {
        EXPECT_EQ(SentBy([&] { Commit(QString::fromUtf8("你")); }).toHex(' '), QByteArray("a7 41"));
    } else {
        Compose(QString());
    }
    EXPECT_FALSE(form->edt1()->Composing());
    const QImage after = Picture();
    for (const Place& at : c.chars) {
        const QRect cells = Cells(at.row, at.col, 2);
        EXPECT_EQ(after.copy(cells), before.copy(cells)) << "cells at " << at.row << ',' << at.col << " shown again";
    }
    const QRect caretCell = Cells(c.caret.row, c.caret.col, 1);
    EXPECT_EQ(after.copy(caretCell), before.copy(caretCell)) << "no mark left at the caret";
    EXPECT_TRUE(form->screen() == *model);
}

INSTANTIATE_TEST_SUITE_P(Table, PreeditDrawTest, ::testing::ValuesIn(PreeditCases),
                         [](const auto& info) { return info.param.name; });

struct CaretCase {
    std::string name;
    Place cursor;
    QString text;
    int caret;
    Place expected;
};
void PrintTo(const CaretCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CaretCase> CaretCases = {
    {"NoComposition", {2, 4}, QString(), 0, {2, 4}},
    {"CaretAtStart", {2, 4}, QString::fromUtf8("ㄋㄧˇ"), 0, {2, 4}},
    {"CaretAfterFirstWide", {2, 4}, QString::fromUtf8("ㄋㄧˇ"), 1, {2, 6}},
    {"CaretAtEnd", {2, 4}, QString::fromUtf8("ㄋㄧˇ"), 3, {2, 10}},
    {"CaretAfterNarrow", {2, 4}, QString::fromUtf8("a你"), 1, {2, 5}},
    {"CaretOnTheNextRow", {3, 76}, QString::fromUtf8("ㄋㄧˇ"), 3, {4, 2}},
};

class PreeditCaretTest : public PreeditTest, public ::testing::WithParamInterface<CaretCase> {};

TEST_P(PreeditCaretTest, InputMethodReadsTheCaretsCell) {
    const CaretCase& c = GetParam();
    ShowBoard(c.cursor.row, c.cursor.col);
    Compose(c.text, {{QInputMethodEvent::Cursor, c.caret, 1, QVariant()}});
    EXPECT_EQ(ReportedCaret(), CellInWindow(c.expected.row, c.expected.col));
    // The box itself stays at the cursor cell.
    EXPECT_EQ(QRect(form->edt1()->mapTo(form, QPoint(0, 0)), form->edt1()->size()),
              QRect(CellInWindow(c.cursor.row, c.cursor.col).topLeft(), QSize(0, 0)));
    Compose(QString());
    EXPECT_EQ(ReportedCaret(), CellInWindow(c.cursor.row, c.cursor.col));
}

INSTANTIATE_TEST_SUITE_P(Table, PreeditCaretTest, ::testing::ValuesIn(CaretCases),
                         [](const auto& info) { return info.param.name; });

// Where the focus goes while a word is half composed. An input method hands
// over what it holds when the focus leaves; that must not reach the board.
enum class Away { ConnectDialog, AboutDialog, AnotherWindow };
struct AwayCase {
    std::string name;
    Away away;
};
void PrintTo(const AwayCase& c, std::ostream* os) { *os << c.name; }

class PreeditAwayTest : public PreeditTest, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(PreeditAwayTest, CancelsTheCompositionAndSendsNothing) {
    ShowBoard(2, 4);
    const QString word = QString::fromUtf8("你好");
    bool composingWhileAway = true;
    // The input method's hand-over, once the focus is elsewhere.
    auto whileAway = [&](QWidget* elsewhere) {
        EXPECT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == elsewhere->windowHandle(); }, 5000))
            << "wait for the focus to move";
        composingWhileAway = form->edt1()->Composing();
        Commit(word);
    };
    const QByteArray sent = SentBy([&] {
        Compose(word);
        ASSERT_TRUE(form->edt1()->Composing());
        switch (GetParam().away) {
        case Away::ConnectDialog:
            QTimer::singleShot(0, Form3, [&] {
                whileAway(Form3);
                Form3->Button2->click();
            });
            form->btn1->click();
            break;
        case Away::AboutDialog:
            QTimer::singleShot(0, Form2, [&] {
                whileAway(Form2);
                Form2->btn1->click();
            });
            form->ToolButton3->click();
            break;
        case Away::AnotherWindow: {
            QWidget other;
            other.show();
            other.activateWindow();
            whileAway(&other);
            break;
        }
        }
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form)) << "wait for the main window's focus";
    });
    EXPECT_EQ(sent, QByteArray());
    EXPECT_FALSE(composingWhileAway) << "the composition is gone while the focus is away";
    // Back in the window, the next word goes out as usual.
    EXPECT_EQ(SentBy([&] { Commit(QString::fromUtf8("好")); }).toHex(' '), QByteArray("a6 6e"));
    EXPECT_TRUE(ShownErrors().isEmpty()) << ShownErrors().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, PreeditAwayTest,
                         ::testing::Values(AwayCase{"ConnectDialog", Away::ConnectDialog},
                                           AwayCase{"AboutDialog", Away::AboutDialog},
                                           AwayCase{"AnotherWindow", Away::AnotherWindow}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
