// The 設定 window's sections, their controls and the preview of a board line.
#include "app/app_preferences_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "app/app_keys.h"
#include "app/app_font_size.h"
#include "render/big5.h"
#include "terminal/interpreter.h"

namespace {

// Captions here are UTF-8 literals. Decoding them explicitly keeps the text the same whatever the
// system's locale is.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

// A board's title line, a status bar in bold black on silver (the colour
// bright black is there for) and the sixteen colours, as a host sends them.
const char* const PreviewBoard =
    "\x1b[1;33;44m【公告】\x1b[0;37;44m 歡迎光臨 zbbs 站台 Welcome! 0123456789 \x1b[m\r\n"
    "\x1b[1;30;47m 文章選讀 \x1b[0;30;47m (y)回應 (X)推文 (←)離開 \x1b[1;30;47m 灰字在銀底 \x1b[m\r\n"
    "\x1b[30;47m 黑\x1b[31;40m 紅\x1b[32m 綠\x1b[33m 黃\x1b[34m 藍\x1b[35m 紫\x1b[36m 青\x1b[37m 白"
    "\x1b[1;30m 灰\x1b[31m 紅\x1b[32m 綠\x1b[33m 黃\x1b[34m 藍\x1b[35m 紫\x1b[36m 青\x1b[37m 白\x1b[m";
// The last line of the board is sixteen pairs of a space and a two-column character, 16 x 3 = 48
// columns, so it fits in 64 with room to spare. A longer sample line needs this raised, and a
// fourth line needs PreviewRows raised.
constexpr int PreviewColumns = 64;
constexpr int PreviewRows = 3;
// The preview keeps to one size whatever the fontSize control says, which is why that control is
// not connected to UpdatePreview().
constexpr int PreviewPoints = 12;

// ScreenFontFamily is put in first, so it heads the list even when the font database does not
// report it for Traditional Chinese. The contains() check then keeps it from appearing twice.
QStringList CjkFamilies() {
    QStringList families{ScreenFontFamily};
    for (const QString& family : QFontDatabase::families(QFontDatabase::TraditionalChinese))
        if (!families.contains(family) && !QFontDatabase::isPrivateFamily(family)) families << family;
    return families;
}

// Faces whose letters keep to a grid: the fixed-pitch ones, and the
// Chinese faces, whose Latin letters are made for the same cells.
QStringList LatinFamilies() {
    QStringList families;
    for (const QString& family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family) &&
            (QFontDatabase::isFixedPitch(family) ||
             QFontDatabase::writingSystems(family).contains(QFontDatabase::TraditionalChinese)))
            families << family;
    return families;
}

// Matches on an item's data, not its caption, so it serves family names and enum values stored as
// int alike. An unknown value is appended: in a box of 5 items findData() gives -1, the new item
// becomes index 5 and is selected. Selecting the same value again finds that item and adds no
// second one.
void Select(QComboBox* box, const QVariant& data) {
    int index = box->findData(data);
    if (index < 0) {
        // A face the file names that is not installed here stays chosen.
        box->addItem(data.toString(), data);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// A trusted host in the list: its text edited in place, its data the host as kept.
QListWidgetItem* HostItem(const QString& host) {
    // Text, data and flags are all set while the item belongs to no list, so none of these steps
    // emits itemChanged and HostEdited() does not run for a host that is merely being loaded or
    // added.
    auto* item = new QListWidgetItem(host);
    item->setData(Qt::UserRole, host);
    // List items are not editable by default; without this flag neither a double click nor the 修改
    // button could open an editor.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

// Makes an empty page and points the caller's `form` at its layout, so rows added afterwards land
// on the newest page. The page has no parent until addTab() hands it to the tab widget, so each
// caller must add it.
QWidget* Section(QFormLayout*& form) {
    auto* page = new QWidget;
    form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    return page;
}

}  // namespace

// Builds every control first, then loads `current` through Show(), and only then connects the
// controls that change the preview. Show() and UpdatePreview() read nearly all the members, so a
// new control must be created before the Show() call near the end.
PreferencesDialog::PreferencesDialog(const Preferences& current, const QString& fileError, QWidget* parent)
    : QDialog(parent), base(current) {
    setObjectName(QStringLiteral("preferencesDialog"));
    setWindowTitle(Utf8("設定"));
    auto* layout = new QVBoxLayout(this);
    fileNote = new QLabel(this);
    fileNote->setObjectName(QStringLiteral("preferencesFileNote"));
    fileNote->setWordWrap(true);
    fileNote->setTextFormat(Qt::PlainText);  // a path is no markup
    fileNote->setText(Utf8("設定檔有誤，這次的變更只用到程式結束，檔案保持原樣：\n") + fileError);
    // The label is built even when there is no error, because ApplyNow() later puts its own
    // messages in it and shows it.
    fileNote->setVisible(!fileError.isEmpty());
    layout->addWidget(fileNote);

    sections = new QTabWidget(this);
    sections->setObjectName(QStringLiteral("preferencesSections"));
    layout->addWidget(sections);
    // One pointer serves all the form pages; each call of Section() moves it on to the next page's
    // layout.
    QFormLayout* form = nullptr;

    // 畫面
    QWidget* screenPage = Section(form);
    // Controls made without a parent get one when addRow() puts them in the page's layout, and are
    // then deleted along with the window.
    cjkFamily = new QComboBox;
    for (const QString& family : CjkFamilies())
        cjkFamily->addItem(family == ScreenFontFamily ? Utf8("細明體（AR PL UMing）") : family, family);
    form->addRow(Utf8("中文字型(&C)："), cjkFamily);
    latinFamily = new QComboBox;
    // This entry carries an empty string as its data, so choosing it makes Values() return an
    // empty latinFamily rather than the caption.
    latinFamily->addItem(Utf8("（同中文字型）"), QString());
    for (const QString& family : LatinFamilies()) latinFamily->addItem(family, family);
    form->addRow(Utf8("英數字型(&L)："), latinFamily);
    lineSpacing = new QSpinBox;
    lineSpacing->setRange(0, MaxLineSpacing);
    lineSpacing->setSuffix(Utf8(" 像素"));
    form->addRow(Utf8("加大行距(&S)："), lineSpacing);
    cursorShape = new QComboBox;
    // The enum is stored as an int so that Select() can find it with findData() and Values() can
    // turn it back with toInt(). The order of the entries therefore does not matter.
    cursorShape->addItem(Utf8("底線"), int(CursorShape::Underline));
    cursorShape->addItem(Utf8("方塊"), int(CursorShape::Block));
    cursorShape->addItem(Utf8("直線"), int(CursorShape::Bar));
    form->addRow(Utf8("游標形狀(&U)："), cursorShape);
    cursorBlinks = new QCheckBox(Utf8("游標閃爍(&B)"));
    form->addRow(QString(), cursorBlinks);
    fontSize = new QSpinBox;
    fontSize->setObjectName(QStringLiteral("fontSize"));
    // 0 reads as the size following the window; below it the smallest fixed size.
    fontSize->setRange(MinScreenFontSize - 1, MaxScreenFontSize);
    // Qt shows this text in place of the number when the box is at its minimum, which here is one
    // below the smallest real size. Show() and Values() translate between that minimum and the
    // stored 0.
    fontSize->setSpecialValueText(Utf8("隨視窗"));
    fontSize->setSuffix(Utf8(" 點"));
    form->addRow(Utf8("畫面隨視窗時的字型大小(&Z)："), fontSize);
    auto* sizeNote = new QLabel(Utf8("平常字型大小隨視窗改變，畫面維持 80x24 或站台設的大小。"
                                     "畫面隨視窗（Ctrl+Shift+G）時，字型用這裡的大小，格數隨視窗增減；"
                                     "「隨視窗」則沿用切換時的字型大小。"));
    sizeNote->setWordWrap(true);
    form->addRow(QString(), sizeNote);
    sections->addTab(screenPage, Utf8("畫面"));

    // 色彩
    QWidget* coloursPage = Section(form);
    palette = new QComboBox;
    // The name is passed on as pointer and length, so it need not end in a NUL. It becomes the
    // item's data and is what the preferences keep; the title is only shown.
    for (const NamedPalette& named : Palettes)
        palette->addItem(Utf8(named.title), QString::fromLatin1(named.name.data(), qsizetype(named.name.size())));
    form->addRow(Utf8("配色(&P)："), palette);
    minimumContrast = new QDoubleSpinBox;
    // A contrast ratio of 1 is that of two equal colours, which any pair meets, so the minimum can
    // stand for no adjustment and reads as 關閉.
    minimumContrast->setRange(1.0, MaxMinimumContrast);
    minimumContrast->setSingleStep(0.5);
    // The box rounds to this many decimals, so a stored 4.25 is shown with one decimal and
    // Values() reads back the rounded number.
    minimumContrast->setDecimals(1);
    minimumContrast->setSpecialValueText(Utf8("關閉"));
    minimumContrast->setToolTip(Utf8("字色與底色太接近時把字調亮或調暗，直到對比達到這個比值（4.5 為常用的可讀標準）。"
                                     "字色與底色相同的字保持隱藏。"));
    form->addRow(Utf8("最低對比(&M)："), minimumContrast);
    sections->addTab(coloursPage, Utf8("色彩"));

    // 預設值
    QWidget* defaultsPage = Section(form);
    form->addRow(new QLabel(Utf8("快速連線與沒有另外設定的站台使用這些值。")));
    antiIdleSeconds = new QSpinBox;
    antiIdleSeconds->setRange(0, MaxAntiIdleSeconds);
    antiIdleSeconds->setSuffix(Utf8(" 秒"));
    antiIdleSeconds->setSpecialValueText(Utf8("關閉"));
    form->addRow(Utf8("防閒置(&I)："), antiIdleSeconds);
    // The keys with no control of their own are typed as the file holds them.
    const QStringList ownControls{"antiIdleSeconds", "pasteEscape", "doubleByteKeys", "mouseBrowsing", "pasteWrap",
                                  "reconnect", "scrollbackRows"};
    // A key from DefaultKeyNames that is not in ownControls gets a text field here without further
    // code, labelled with its bare name unless a branch below gives it a caption. A key listed in
    // ownControls needs a control built by hand, plus its lines in Show() and Values(); otherwise
    // it cannot be changed here.
    for (const char* name : DefaultKeyNames) {
        const QString key = QLatin1String(name);
        if (ownControls.contains(key)) continue;
        auto* edit = new QLineEdit;
        // The prefix makes each field findable by its key, such as "default:encoding" or
        // "default:size".
        edit->setObjectName(QStringLiteral("default:") + key);
        QString label = key;
        if (key == u"antiIdleString") {
            label = Utf8("防閒置送出(&X)：");
            edit->setPlaceholderText(Utf8("兩個 NUL；可用 ^X 與 \\e，如 \\eOB"));
            edit->setToolTip(Utf8("空白：兩個 NUL。\\eOB：方向鍵下。其他可印出的文字照送，^X 是控制字元，\\e 是 ESC。"));
        } else if (key == u"encoding") {
            label = Utf8("編碼：");
            edit->setPlaceholderText(QStringLiteral("big5-uao"));
        } else if (key == u"ambiguousWide") {
            label = Utf8("寬度不明的字元佔兩格：");
            edit->setPlaceholderText(Utf8("依編碼（utf-8 為 true）"));
        } else if (key == u"size") {
            label = Utf8("畫面大小：");
            edit->setPlaceholderText(QStringLiteral("80x24"));
        }
        form->addRow(label, edit);
        // Show(), Values() and Problem() walk this list, so a field left out of it would be
        // neither filled, read nor checked.
        pendingDefaults.emplace_back(key, edit);
    }
    pasteEscape = new QComboBox;
    pasteEscape->addItem(Utf8("Ctrl+U（板上的色碼）"), int(PasteEscape::CtrlU));
    pasteEscape->addItem(QStringLiteral("ESC"), int(PasteEscape::Esc));
    pasteEscape->addItem(Utf8("去掉"), int(PasteEscape::Strip));
    form->addRow(Utf8("貼上時的 ESC(&E)："), pasteEscape);
    pasteWrap = new QSpinBox;
    pasteWrap->setRange(0, MaxPasteWrap);
    // The special text replaces the prefix and suffix as well: 0 reads 不折行, while 78 reads 第 78 欄.
    pasteWrap->setSpecialValueText(Utf8("不折行"));
    pasteWrap->setPrefix(Utf8("第 "));
    pasteWrap->setSuffix(Utf8(" 欄"));
    form->addRow(Utf8("貼上時折行(&W)："), pasteWrap);
    doubleByteKeys = new QCheckBox(Utf8("方向鍵與刪除鍵一次跨過一個中文字(&D)（只給不認得全形字的站台）"));
    form->addRow(QString(), doubleByteKeys);
    mouseBrowsing = new QCheckBox(Utf8("滑鼠瀏覽：點選清單與選單(&O)"));
    form->addRow(QString(), mouseBrowsing);
    reconnect = new QCheckBox(Utf8("斷線後自動重新連線(&R)"));
    form->addRow(QString(), reconnect);
    scrollbackRows = new QSpinBox;
    scrollbackRows->setObjectName(QStringLiteral("scrollbackRows"));
    scrollbackRows->setRange(0, MaxScrollbackRows);
    // The step applies to the arrows and the wheel only; any number within the range can still be
    // typed.
    scrollbackRows->setSingleStep(500);
    scrollbackRows->setSpecialValueText(Utf8("不保留"));
    scrollbackRows->setSuffix(Utf8(" 行"));
    form->addRow(Utf8("保留捲出畫面的(&H)："), scrollbackRows);
    sections->addTab(defaultsPage, Utf8("預設值"));

    // 行為
    QWidget* behaviourPage = Section(form);
    askBeforeClosing = new QCheckBox(Utf8("關閉連線中的分頁或視窗前先詢問(&A)"));
    form->addRow(QString(), askBeforeClosing);
    pasteQuestionLines = new QSpinBox;
    pasteQuestionLines->setRange(0, MaxPasteQuestionLines);
    pasteQuestionLines->setSpecialValueText(Utf8("不詢問"));
    pasteQuestionLines->setSuffix(Utf8(" 行"));
    form->addRow(Utf8("貼上超過幾行時詢問(&N)："), pasteQuestionLines);
    pasteQuestionControls = new QCheckBox(Utf8("貼上的文字含控制字元時詢問(&T)"));
    form->addRow(QString(), pasteQuestionControls);
    activityUrgency = new QCheckBox(Utf8("背景分頁有新內容時，視窗請求注意(&G)"));
    form->addRow(QString(), activityUrgency);
    activityNotification = new QCheckBox(Utf8("背景分頁有新內容時，顯示桌面通知(&F)"));
    form->addRow(QString(), activityNotification);
    reopenPages = new QCheckBox(Utf8("啟動時開回上次的分頁(&K)"));
    form->addRow(QString(), reopenPages);
    sections->addTab(behaviourPage, Utf8("行為"));

    // 圖片
    QWidget* picturesPage = Section(form);
    picturePreview = new QCheckBox(Utf8("滑鼠停在圖片連結上時預覽圖片(&V)"));
    picturePreview->setObjectName(QStringLiteral("picturePreview"));
    form->addRow(QString(), picturePreview);
    form->addRow(new QLabel(Utf8("只向下列網站要圖片，一律經 https。網站名稱要寫全，如 i.imgur.com；"
                                 "不含 https://、路徑或 *。")));
    trustedHosts = new QListWidget;
    trustedHosts->setObjectName(QStringLiteral("trustedHosts"));
    trustedHosts->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    auto* hostsLabel = new QLabel(Utf8("信任的圖片網站(&H)："));
    // addRow() sets a buddy only when it makes the label itself from a string. With a label of our
    // own, Alt+H would not reach the list without this.
    hostsLabel->setBuddy(trustedHosts);
    form->addRow(hostsLabel, trustedHosts);
    newHost = new QLineEdit;
    newHost->setObjectName(QStringLiteral("newHost"));
    newHost->setPlaceholderText(QStringLiteral("i.example.com"));
    auto* addHost = new QPushButton(Utf8("新增(&N)"));
    addHost->setObjectName(QStringLiteral("addHost"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of these three instead of 確定.
    addHost->setAutoDefault(false);
    auto* editHost = new QPushButton(Utf8("修改(&E)"));
    editHost->setObjectName(QStringLiteral("editHost"));
    editHost->setAutoDefault(false);
    auto* removeHost = new QPushButton(Utf8("移除(&R)"));
    removeHost->setObjectName(QStringLiteral("removeHost"));
    removeHost->setAutoDefault(false);
    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(newHost, 1);
    for (QPushButton* button : {addHost, editHost, removeHost}) hostRow->addWidget(button);
    auto* newHostLabel = new QLabel(Utf8("網站(&W)："));
    // The field sits in a row layout together with the buttons, so the form cannot tell which
    // widget the label's shortcut is meant for.
    newHostLabel->setBuddy(newHost);
    form->addRow(newHostLabel, hostRow);
    hostNote = new QLabel;
    hostNote->setObjectName(QStringLiteral("hostNote"));
    hostNote->setTextFormat(Qt::PlainText);  // what was typed is no markup
    hostNote->setWordWrap(true);
    form->addRow(QString(), hostNote);
    // The field is emptied only when the host was taken. Refused text stays so that it can be
    // corrected, with the reason in hostNote.
    connect(addHost, &QPushButton::clicked, this, [this] {
        if (AddHost(newHost->text())) newHost->clear();
    });
    // Enter in the host field adds the host; it must not also press 確定.
    newHost->installEventFilter(this);
    // Enter goes through the button's own click, so both ways of adding share one handler.
    connect(this, &PreferencesDialog::HostEntered, addHost, &QPushButton::click);
    connect(editHost, &QPushButton::clicked, this, [this] {
        // With no row selected currentItem() is null and the button does nothing.
        if (QListWidgetItem* item = trustedHosts->currentItem()) trustedHosts->editItem(item);
    });
    // Deleting an item also takes it out of its list, and deleting null, when nothing is selected,
    // does nothing.
    connect(removeHost, &QPushButton::clicked, this, [this] { delete trustedHosts->currentItem(); });
    // itemChanged comes after an edit has been committed to the item, so HostEdited() sees the new
    // text while the item's data still holds the old host.
    connect(trustedHosts, &QListWidget::itemChanged, this, &PreferencesDialog::HostEdited);
    sections->addTab(picturesPage, Utf8("圖片"));

    // 按鍵
    auto* keys = new QTableWidget(int(std::size(WindowKeyList)), 2);
    keys->setObjectName(QStringLiteral("windowKeys"));
    keys->setHorizontalHeaderLabels({Utf8("按鍵"), Utf8("指令")});
    keys->verticalHeader()->hide();
    keys->setEditTriggers(QAbstractItemView::NoEditTriggers);
    keys->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < int(std::size(WindowKeyList)); ++row) {
        // The list's text is parsed in Qt's portable form and shown in the platform's own. A
        // sequence of several keys is written with ", " between them, which becomes 、 for display.
        // QKeySequence holds at most four keys, so one row cannot list more.
        const QString portable = QString::fromLatin1(WindowKeyList[row].keys);
        keys->setItem(row, 0, new QTableWidgetItem(QKeySequence(portable, QKeySequence::PortableText)
                                                       .toString(QKeySequence::NativeText)
                                                       .replace(QStringLiteral(", "), Utf8("、"))));
        keys->setItem(row, 1, new QTableWidgetItem(Utf8(WindowKeyList[row].command)));
    }
    keys->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    keys->horizontalHeader()->setStretchLastSection(true);
    sections->addTab(keys, Utf8("按鍵"));

    // The preview sits below the tabs, not on one of them, so it stays in view in every section.
    preview = new QLabel(this);
    preview->setObjectName(QStringLiteral("preferencesPreview"));
    preview->setAccessibleName(Utf8("預覽"));
    layout->addWidget(preview);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    // Captions of the program's own language, with no translation of Qt's loaded.
    for (const auto& [button, caption] : {std::pair{QDialogButtonBox::Ok, "確定"}, std::pair{QDialogButtonBox::Cancel, "取消"},
                                          std::pair{QDialogButtonBox::Apply, "套用"}})
        buttons->button(button)->setText(Utf8(caption));
    layout->addWidget(buttons);
    // OK closes the window only when ApplyNow() succeeds; after a wrong value or a failed save it
    // stays open with the note showing.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (ApplyNow()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { ApplyNow(); });

    // The values are loaded before the connections below are made. The other way round, each
    // control that changed during loading would redraw the preview from a half-filled window.
    Show(current);
    // Only controls that UpdatePreview() should follow are connected. A new setting that alters
    // how a screen is painted belongs here too.
    for (QComboBox* box : {cjkFamily, latinFamily, cursorShape, palette})
        connect(box, &QComboBox::currentIndexChanged, this, &PreferencesDialog::UpdatePreview);
    connect(lineSpacing, &QSpinBox::valueChanged, this, &PreferencesDialog::UpdatePreview);
    connect(minimumContrast, &QDoubleSpinBox::valueChanged, this, &PreferencesDialog::UpdatePreview);
    UpdatePreview();
}

// The counterpart of Values(): what is put into a control here is read back there, so a new
// preference needs a line in both. Otherwise Apply would write the control's initial state over
// the stored value, or ignore the control.
void PreferencesDialog::Show(const Preferences& v) {
    Select(cjkFamily, v.cjkFamily);
    Select(latinFamily, v.latinFamily);
    lineSpacing->setValue(v.lineSpacing);
    // Zero means the size follows the window and is shown as the box's minimum. If the smallest
    // fixed size were 6, the box would start at 5: a stored 0 shows as 5, which reads 隨視窗, and
    // Values() turns 5 back into 0.
    fontSize->setValue(v.fontSize > 0 ? v.fontSize : fontSize->minimum());
    Select(cursorShape, int(v.cursorShape));
    cursorBlinks->setChecked(v.cursorBlinks);
    Select(palette, v.palette);
    minimumContrast->setValue(v.minimumContrast);
    antiIdleSeconds->setValue(v.defaults.antiIdleSeconds);
    // Keys named by PendingDefaultKeys() are kept as raw text in otherDefaults. The others live as
    // typed fields in the Site and are turned into text by SiteKeyText(). Values() and Problem()
    // make the same split.
    const QStringList pending = PendingDefaultKeys();
    for (const auto& [key, edit] : pendingDefaults)
        edit->setText(pending.contains(key) ? v.otherDefaults.value(key) : SiteKeyText(key, v.defaults));
    Select(pasteEscape, int(v.defaults.pasteEscape));
    pasteWrap->setValue(v.defaults.pasteWrap);
    doubleByteKeys->setChecked(v.defaults.doubleByteKeys);
    mouseBrowsing->setChecked(v.defaults.mouseBrowsing);
    reconnect->setChecked(v.defaults.reconnect);
    scrollbackRows->setValue(v.defaults.scrollbackRows);
    askBeforeClosing->setChecked(v.askBeforeClosing);
    pasteQuestionLines->setValue(v.pasteQuestionLines);
    pasteQuestionControls->setChecked(v.pasteQuestionControls);
    activityUrgency->setChecked(v.activityUrgency);
    activityNotification->setChecked(v.activityNotification);
    reopenPages->setChecked(v.reopenPages);
    picturePreview->setChecked(v.images.preview);
    trustedHosts->clear();
    for (const QString& host : v.images.trustedHosts) {
        trustedHosts->addItem(HostItem(host));
    }
    hostNote->clear();
}

bool PreferencesDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == newHost && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter.
        // Returning true ends the event here, so neither the line edit nor the dialog sees it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit HostEntered();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns the message to show, or an empty string when the name can be used. `editing` is the row
// being changed, which must not count as a duplicate of itself; AddHost() passes null, so every
// row is compared.
QString PreferencesDialog::HostProblem(const QString& typed, const QListWidgetItem* editing) const {
    const std::optional<QString> host = TrustedHostName(typed);
    if (!host) return Utf8("「%1」不是網站名稱：只寫名稱，如 i.imgur.com。").arg(typed.trimmed());
    for (int row = 0; row < trustedHosts->count(); ++row) {
        const QListWidgetItem* item = trustedHosts->item(row);
        // The comparison uses the form TrustedHostName() returns on both sides, so spellings it
        // maps to one name count as the same host.
        if (item != editing && item->data(Qt::UserRole).toString() == *host)
            return Utf8("%1 已經在清單裡。").arg(*host);
    }
    return {};
}

bool PreferencesDialog::AddHost(const QString& typed) {
    if (const QString why = HostProblem(typed, nullptr); !why.isEmpty()) {
        hostNote->setText(why);
        return false;
    }
    // HostProblem() has already refused text for which TrustedHostName() gives no value, so there
    // is a value to take here.
    const QString host = *TrustedHostName(typed);
    QListWidgetItem* item = HostItem(host);
    trustedHosts->addItem(item);
    // Making the new row current lets 修改 and 移除 act on it straight away.
    trustedHosts->setCurrentItem(item);
    hostNote->clear();
    return true;
}

// Runs after an edit in the list and settles the row so that its text and its data agree again.
// With a.example and b.example in the list, changing the second to a.example matches the first
// row: the data stays b.example, the text returns to it, and the note says why.
void PreferencesDialog::HostEdited(QListWidgetItem* item) {
    const QString why = HostProblem(item->text(), item);
    // setData() and setText() below would each emit itemChanged and call this method again. The
    // model's own signals are not blocked, so the view still redraws the row.
    const QSignalBlocker quiet(trustedHosts);
    // A name that cannot be used goes back to what it was; a good one is kept as the list keeps it.
    if (why.isEmpty()) item->setData(Qt::UserRole, *TrustedHostName(item->text()));
    item->setText(item->data(Qt::UserRole).toString());
    // After a good edit `why` is empty, which also clears any earlier complaint.
    hostNote->setText(why);
}

Preferences PreferencesDialog::Values() const {
    // Starting from a copy of `base` carries along the preferences that have no control in this
    // window.
    Preferences v = base;
    v.cjkFamily = cjkFamily->currentData().toString();
    v.latinFamily = latinFamily->currentData().toString();
    v.lineSpacing = lineSpacing->value();
    // The reverse of the mapping in Show(): the box's minimum is no real size and goes back to 0.
    v.fontSize = fontSize->value() == fontSize->minimum() ? 0 : fontSize->value();
    v.cursorShape = CursorShape(cursorShape->currentData().toInt());
    v.cursorBlinks = cursorBlinks->isChecked();
    v.palette = palette->currentData().toString();
    v.minimumContrast = minimumContrast->value();
    v.defaults.antiIdleSeconds = antiIdleSeconds->value();
    const QStringList pending = PendingDefaultKeys();
    for (const auto& [key, edit] : pendingDefaults) {
        const QString text = edit->text().trimmed();
        if (!pending.contains(key)) {
            // Empty: the key's own default; a wrong value (Problem says so) changes nothing.
            Site read = v.defaults;
            // ReadSiteKey() works on a copy, so whatever a refused value leaves there is dropped.
            // The comparison holds only for a result that contains an empty string; a result
            // without a value does not equal QString(), and the field is then left as it was.
            if (ReadSiteKey(key, text.isEmpty() ? SiteKeyText(key, Site{}) : text, read) == QString()) v.defaults = read;
        } else if (text.isEmpty()) {
            // An emptied pending key is removed altogether instead of being kept as an empty text.
            v.otherDefaults.remove(key);
        } else {
            v.otherDefaults.insert(key, text);
        }
    }
    v.defaults.pasteEscape = PasteEscape(pasteEscape->currentData().toInt());
    v.defaults.pasteWrap = pasteWrap->value();
    v.defaults.doubleByteKeys = doubleByteKeys->isChecked();
    v.defaults.mouseBrowsing = mouseBrowsing->isChecked();
    v.defaults.reconnect = reconnect->isChecked();
    v.defaults.scrollbackRows = scrollbackRows->value();
    v.askBeforeClosing = askBeforeClosing->isChecked();
    v.pasteQuestionLines = pasteQuestionLines->value();
    v.pasteQuestionControls = pasteQuestionControls->isChecked();
    v.activityUrgency = activityUrgency->isChecked();
    v.activityNotification = activityNotification->isChecked();
    v.reopenPages = reopenPages->isChecked();
    v.images.preview = picturePreview->isChecked();
    // The list is rebuilt in row order from each item's data, not its text, so the text of an edit
    // still in progress is not picked up.
    v.images.trustedHosts.clear();
    for (int row = 0; row < trustedHosts->count(); ++row)
        v.images.trustedHosts << trustedHosts->item(row)->data(Qt::UserRole).toString();
    return v;
}

// Values() passes over a wrong value silently, so this must run first if the user is to hear of
// it. It returns the first problem found.
QString PreferencesDialog::Problem() const {
    const QStringList pending = PendingDefaultKeys();
    for (const auto& [key, edit] : pendingDefaults) {
        // An empty field stands for the key's default and needs no check; pending keys are taken
        // as typed.
        if (pending.contains(key) || edit->text().trimmed().isEmpty()) continue;
        // Each key is read into a fresh Site, so its verdict does not depend on the fields before
        // it.
        Site probe;
        if (const QString why = ReadSiteKey(key, edit->text().trimmed(), probe).value_or(QString()); !why.isEmpty())
            return QStringLiteral("%1: %2").arg(key, why);
    }
    return {};
}

// Checks first, then applies, so one wrong field stops the whole set. True means the values are in
// force and `apply` reported no trouble.
bool PreferencesDialog::ApplyNow() {
    if (const QString why = Problem(); !why.isEmpty()) {
        fileNote->setText(Utf8("這個值不能用，什麼都沒有套用：\n") + why);
        fileNote->show();
        return false;
    }
    const Preferences values = Values();
    // Calling an empty std::function throws, so a window whose `apply` was never set simply counts
    // as having succeeded.
    const QString why = apply ? apply(values) : QString();
    // The base moves on even when saving failed, because the values are in force by then and the
    // next Values() must build on them.
    base = values;
    if (why.isEmpty()) return true;
    fileNote->setText(Utf8("設定已套用，但無法存檔，只用到程式結束：\n") + why);
    fileNote->show();
    return false;  // OK leaves the window open, so that the note is read
}

QImage PreferencesDialog::Preview() const { return previewImage; }

// Sends the sample through the terminal's own interpreter and painter, starting each time from a
// cleared screen and a new parser state, so nothing remains of the previous drawing.
void PreferencesDialog::UpdatePreview() {
    auto screen = std::make_unique<ScreenBuffer>();
    ClearScreen(*screen);
    ParserState state;
    // The escape sequences are plain ASCII and pass through the conversion unchanged; only the
    // Chinese text becomes double-byte.
    const std::string bytes = UnicodeToBig5Uao(Utf8(PreviewBoard));
    // Whatever the interpreter hands to the callback is dropped, since there is no host behind the
    // preview.
    ParseTerminalData(*screen, state, bytes, [](std::string_view) {});
    // These are the controls' values, applied or not, so a choice can be seen before it is put in
    // force.
    const Preferences v = Values();
    QFont font(v.cjkFamily);
    font.setPointSize(PreviewPoints);
    const ScreenStyle style = v.Style();
    // The picture's size follows from the measured cell: with cells 8 pixels wide and rows 16
    // apart it is 8 x 64 = 512 by 16 x 3 = 48. Extra line spacing widens the row pitch and makes
    // the preview taller.
    const CellGeometry cells = MeasureCells(font, style.lineSpacing);
    PaintScreen(*screen, font, QSize(cells.cellWidth * PreviewColumns, cells.rowPitch * PreviewRows), previewImage,
                true, nullptr, style);
    preview->setPixmap(QPixmap::fromImage(previewImage));
}
