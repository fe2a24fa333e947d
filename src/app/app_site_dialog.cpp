// The site dialog's boxes and buttons. A broken site file is shown at the
// top and nothing can be saved until it is mended. The keyring is never
// waited for: its calls run one after another while the dialog goes on.
#include "app/app_site_dialog.h"

#include "app/app_board_choices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/app_error_box.h"
#include "connection/address.h"
#include "connection/failure_text.h"
#include "sites/keyring.h"

namespace {

// Text is read as UTF-8 for its Chinese captions, the object name as Latin-1. Auto-default is
// switched off because a button in a QDialog has it by default, and Enter in a line edit would
// then click one: 新增, for instance, would empty the boxes just filled in.
QPushButton* MakeButton(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// Hands the same pointer back in its own type, so a widget can be created, named and stored in one
// expression.
template <class Box>
Box* Named(Box* box, const char* name) {
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Empties a password box, its undo steps too, and hands back what it held:
// the box lets go of its buffer, so the text returned holds it alone and
// wiping it reaches the characters where they lie.
QString TakeBoxText(QLineEdit* box) {
    QString text = box->text();
    box->setText(QString());
    return text;
}

// Overwrites the characters before letting the buffer go. data() detaches a string that is still
// shared, and the wipe would then reach a fresh copy only; so the text must be the sole holder of
// its buffer, as TakeBoxText leaves it.
void WipeText(QString& text) {
    WipeMemory(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

}  // namespace

// Builds the widgets first, then connects them, then loads the file, so the loading below finds
// its boxes in place. `file` is kept by reference and must outlive the dialog.
SiteDialog::SiteDialog(SiteFile& file, QWidget* parent) : QDialog(parent), file(file) {
    setObjectName(QStringLiteral("siteDialog"));
    setWindowTitle(QString::fromUtf8("站台"));

    siteList = Named(new QListWidget(this), "siteList");
    siteList->setMinimumWidth(160);
    addButton = MakeButton("新增", "addSite", this);
    deleteButton = MakeButton("刪除", "deleteSite", this);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(addButton);
    listButtons->addWidget(deleteButton);
    auto* left = new QVBoxLayout;
    left->addWidget(siteList);
    left->addLayout(listButtons);

    nameBox = Named(new QLineEdit(this), "name");
    addressBox = Named(new QLineEdit(this), "address");
    addressBox->setPlaceholderText(QStringLiteral("host:port, telnet://, ssh://, ws(s)://"));
    originBox = Named(new QLineEdit(this), "origin");
    originBox->setPlaceholderText(QStringLiteral("https://host"));
    userBox = Named(new QLineEdit(this), "user");
    passwordBox = Named(new QLineEdit(this), "password");
    passwordBox->setEchoMode(QLineEdit::Password);
    passwordBox->setPlaceholderText(QString::fromUtf8("存入鑰匙圈；空白則不變"));
    forgetPasswordButton = MakeButton("清除密碼", "forgetPassword", this);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(passwordBox);
    passwordRow->addWidget(forgetPasswordButton);
    passwordState = Named(new QLabel(this), "passwordState");
    // Messages from the keyring are put here as they come; plain text keeps the label from reading
    // markup in them.
    passwordState->setTextFormat(Qt::PlainText);
    passwordState->setWordWrap(true);
    autoLoginBox = Named(new QCheckBox(QString::fromUtf8("自動登入"), this), "autoLogin");
    loginPromptBox = Named(new QLineEdit(this), "loginPrompt");
    passwordPromptBox = Named(new QLineEdit(this), "passwordPrompt");
    antiIdleBox = Named(new QSpinBox(this), "antiIdleSeconds");
    antiIdleBox->setRange(0, MaxAntiIdleSeconds);
    antiIdleBox->setSuffix(QString::fromUtf8(" 秒"));
    // A spin box shows its special text at its minimum, so 0 reads 關 and 30 reads "30 秒".
    antiIdleBox->setSpecialValueText(QString::fromUtf8("關"));
    reconnectBox = Named(new QCheckBox(QString::fromUtf8("斷線後自動重新連線"), this), "reconnect");
    pasteEscapeBox = Named(new QComboBox(this), "pasteEscape");
    // The enum value travels as the entry's data, and ShowSite and SiteInBoxes go by that data, so
    // entries can be reordered without changing what is saved.
    pasteEscapeBox->addItem(QString::fromUtf8("Ctrl+U"), static_cast<int>(PasteEscape::CtrlU));
    pasteEscapeBox->addItem(QStringLiteral("ESC"), static_cast<int>(PasteEscape::Esc));
    pasteEscapeBox->addItem(QString::fromUtf8("去掉"), static_cast<int>(PasteEscape::Strip));
    doubleByteKeysBox = Named(new QCheckBox(QString::fromUtf8("方向鍵與刪除跨過全形字（只給不認得全形字的站台）"), this), "doubleByteKeys");
    mouseBrowsingBox = Named(new QCheckBox(QString::fromUtf8("滑鼠瀏覽"), this), "mouseBrowsing");
    sessionLogBox = Named(new QCheckBox(QString::fromUtf8("記錄離開畫面的文字"), this), "sessionLog");
    encodingBox = Named(new QComboBox(this), "encoding");
    AddEncodingChoices(encodingBox);
    ambiguousWideBox = Named(new QComboBox(this), "ambiguousWide");
    // Carries no data on purpose: SiteInBoxes reads the missing value as "not set". It must stay
    // first, since ShowSite picks index 0 for a site that has no setting.
    ambiguousWideBox->addItem(QString::fromUtf8("依編碼（UTF-8 佔兩格）"));
    ambiguousWideBox->addItem(QString::fromUtf8("佔兩格"), true);
    ambiguousWideBox->addItem(QString::fromUtf8("佔一格"), false);
    ambiguousWideBox->setToolTip(QString::fromUtf8("框線、○、※ 這類寬度不明的字元在 UTF-8 畫面上佔幾格"));
    sizeBox = Named(new QComboBox(this), "size");
    AddSizeChoices(sizeBox);

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("名稱"), nameBox);
    form->addRow(QString::fromUtf8("位址"), addressBox);
    form->addRow(QString::fromUtf8("編碼"), encodingBox);
    form->addRow(QString::fromUtf8("寬度不明的字元"), ambiguousWideBox);
    form->addRow(QString::fromUtf8("畫面大小"), sizeBox);
    form->addRow(QStringLiteral("Origin"), originBox);
    form->addRow(QString::fromUtf8("帳號"), userBox);
    form->addRow(QString::fromUtf8("密碼"), passwordRow);
    form->addRow(QString(), passwordState);
    form->addRow(QString(), autoLoginBox);
    form->addRow(QString::fromUtf8("帳號提示"), loginPromptBox);
    form->addRow(QString::fromUtf8("密碼提示"), passwordPromptBox);
    form->addRow(QString::fromUtf8("防閒置"), antiIdleBox);
    form->addRow(QString(), reconnectBox);
    form->addRow(QString::fromUtf8("貼上的 ESC"), pasteEscapeBox);
    form->addRow(QString(), doubleByteKeysBox);
    form->addRow(QString(), mouseBrowsingBox);
    form->addRow(QString(), sessionLogBox);

    errorLabel = Named(new QLabel(this), "siteError");
    errorLabel->setTextFormat(Qt::PlainText);  // file names and lines as they are
    errorLabel->setWordWrap(true);
    errorLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    errorLabel->hide();

    saveButton = MakeButton("儲存", "saveSite", this);
    openButton = MakeButton("連線", "openSite", this);
    closeButton = MakeButton("關閉", "closeSites", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(openButton);
    buttons->addWidget(closeButton);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(form, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(errorLabel);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    resize(640, 480);

    // Wraps a button's action so that it runs inside RunHandler. The body is copied into the
    // returned function, as the connection outlives this constructor.
    const auto guarded = [](auto body) { return [body] { RunHandler(body); }; };
    connect(siteList, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        // An empty name comes when no row is current. The name already being edited is passed
        // over, as selecting it again would refill the boxes over unsaved typing.
        if (!name.isEmpty() && name != editing) RunHandler([&] { SelectSite(name); });
    });
    connect(addButton, &QPushButton::clicked, this, guarded([this] { StartNewSite(Site{}); }));
    connect(deleteButton, &QPushButton::clicked, this, guarded([this] { DeleteSite(); }));
    connect(forgetPasswordButton, &QPushButton::clicked, this, guarded([this] { ForgetPassword(); }));
    connect(saveButton, &QPushButton::clicked, this, guarded([this] { SaveSite(); }));
    connect(openButton, &QPushButton::clicked, this, guarded([this] { OpenSite(); }));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    ReloadList({});
    // With a broken file ReloadList has already shown the error and disabled saving, so the boxes
    // stay blank and no site is selected.
    if (!file.Error().isEmpty()) return;
    if (file.Sites().empty())
        StartNewSite(Site{});
    else
        SelectSite(file.Sites().front().name);
}

QString SiteDialog::ErrorText() const { return errorLabel->text(); }

// An empty text hides the label, so ShowError({}) is how an old message is taken away.
void SiteDialog::ShowError(const QString& text) {
    errorLabel->setText(text);
    errorLabel->setVisible(!text.isEmpty());
}

// Reads the file again and rebuilds the list, with `select` as the current row when it is there;
// an empty or unknown name leaves no row current. It touches neither `editing` nor the site's
// boxes: the caller sets those.
void SiteDialog::ReloadList(const QString& select) {
    const bool sound = file.Load();
    // Clearing and filling the list changes its current row; unblocked, that signal would run
    // SelectSite halfway through and overwrite the boxes.
    siteList->blockSignals(true);
    siteList->clear();
    siteList->addItems(file.Names());
    const auto found = siteList->findItems(select, Qt::MatchExactly);
    if (!found.isEmpty()) siteList->setCurrentItem(found.front());
    siteList->blockSignals(false);
    // A broken file is shown, and stays as it is until it is mended by hand.
    ShowError(sound ? QString() : file.Error());
    // Set on every reload, so the buttons come back once the file loads soundly again.
    for (QPushButton* button : {saveButton, deleteButton, addButton, openButton}) button->setEnabled(sound);
}

// Puts the dialog in its new-site state: an empty `editing` means the boxes belong to no saved
// site. SiteInBoxes then starts from a default Site, and SaveSite passes an empty old name to the
// file.
void SiteDialog::StartNewSite(const Site& filled) {
    editing.clear();
    siteList->blockSignals(true);
    siteList->clearSelection();
    siteList->setCurrentItem(nullptr);
    siteList->blockSignals(false);
    ShowSite(filled);
    nameBox->setFocus();
}

// Makes a saved site the one being edited. A name the file does not know changes nothing.
void SiteDialog::SelectSite(const QString& name) {
    const Site* site = file.Find(name);
    if (!site) return;
    // Set before ShowSite, which asks the keyring about the site named in `editing`.
    editing = name;
    const auto found = siteList->findItems(name, Qt::MatchExactly);
    siteList->blockSignals(true);
    if (!found.isEmpty()) siteList->setCurrentItem(found.front());
    siteList->blockSignals(false);
    ShowSite(*site);
}

// Fills the boxes from `site` and drops what they held, unsaved edits included. `editing` must
// already name the site, or be empty for a new one.
void SiteDialog::ShowSite(const Site& site) {
    nameBox->setText(site.name);
    addressBox->setText(site.address);
    originBox->setText(site.origin);
    userBox->setText(site.user);
    QString dropped = TakeBoxText(passwordBox);  // typed for the site shown before, never saved
    WipeText(dropped);
    autoLoginBox->setChecked(site.autoLogin);
    loginPromptBox->setText(site.loginPrompt);
    passwordPromptBox->setText(site.passwordPrompt);
    antiIdleBox->setValue(site.antiIdleSeconds);
    reconnectBox->setChecked(site.reconnect);
    pasteEscapeBox->setCurrentIndex(pasteEscapeBox->findData(static_cast<int>(site.pasteEscape)));
    doubleByteKeysBox->setChecked(site.doubleByteKeys);
    mouseBrowsingBox->setChecked(site.mouseBrowsing);
    sessionLogBox->setChecked(site.sessionLog);
    ShowEncodingKind(encodingBox, site.encoding);
    // A set value is looked up by its data: true finds 佔兩格, false finds 佔一格. An unset one takes
    // the first entry.
    ambiguousWideBox->setCurrentIndex(site.ambiguousWide ? ambiguousWideBox->findData(*site.ambiguousWide) : 0);
    ShowSizeChoice(sizeBox, site.size);
    ShowPasswordState(editing);  // a new site has none to show yet
    // A message about the former site goes, but a broken file's error must stay in view.
    if (file.Error().isEmpty()) ShowError({});
}

// Builds the site from the boxes on top of the saved one, without checking it; the checks are
// SaveSite's.
Site SiteDialog::SiteInBoxes() const {
    // What the boxes do not show (the reader's form, the history's bound)
    // stays as the site has it.
    const Site* saved = editing.isEmpty() ? nullptr : file.Find(editing);
    Site site = saved ? *saved : Site{};
    // Name, address and origin lose the blanks around them, so " host:23 " is saved as "host:23".
    // The user name and the prompts are taken exactly as typed.
    site.name = nameBox->text().trimmed();
    site.address = addressBox->text().trimmed();
    site.origin = originBox->text().trimmed();
    site.user = userBox->text();
    site.autoLogin = autoLoginBox->isChecked();
    site.loginPrompt = loginPromptBox->text();
    site.passwordPrompt = passwordPromptBox->text();
    site.antiIdleSeconds = antiIdleBox->value();
    site.reconnect = reconnectBox->isChecked();
    site.pasteEscape = static_cast<PasteEscape>(pasteEscapeBox->currentData().toInt());
    site.doubleByteKeys = doubleByteKeysBox->isChecked();
    site.mouseBrowsing = mouseBrowsingBox->isChecked();
    site.sessionLog = sessionLogBox->isChecked();
    site.encoding = EncodingKindIn(encodingBox);
    // The first entry gives an invalid QVariant, which becomes nullopt; testing toBool() alone
    // would turn "by the encoding" into false.
    const QVariant wide = ambiguousWideBox->currentData();
    site.ambiguousWide = wide.isValid() ? std::optional<bool>(wide.toBool()) : std::nullopt;
    // A size that is none keeps the saved one; SaveSite refuses it first.
    site.size = SizeChoiceIn(sizeBox).value_or(site.size);
    return site;
}

// Checks the boxes, writes the file, then queues the keyring's share. Returns false with the
// reason shown and nothing written when a check fails; true means the file took the site, whatever
// the keyring answers later.
bool SiteDialog::SaveSite() {
    if (!SizeChoiceIn(sizeBox)) {
        ShowError(SizeChoiceProblem());
        return false;
    }
    const Site site = SiteInBoxes();
    if (const ParsedAddress parsed = ParseAddress(site.address.toStdString()); !parsed.error.empty()) {
        ShowError(FailureText(Failure::BadAddress, QString::fromStdString(parsed.error)));
        return false;
    }
    for (const QString& pattern : {site.loginPrompt, site.passwordPrompt}) {
        const QRegularExpression expression(pattern);
        // The empty pattern needs its own test: it is a valid regular expression, and one that
        // matches any text. Both prompts are checked even with automatic login off.
        if (pattern.isEmpty() || !expression.isValid()) {
            ShowError(QString::fromUtf8("提示不是正規表示式：%1").arg(pattern));
            return false;
        }
    }
    // The old name is kept because `editing` is overwritten below, while the file, the signal and
    // the keyring move still need it. Empty for a new site.
    const QString before = editing;
    if (!file.Save(before, site)) {
        ShowError(file.Error());
        return false;
    }
    // Follows a successful save only; after a failed one `editing` still names the site as the
    // file has it.
    editing = site.name;
    ReloadList(site.name);
    emit SiteSaved(before, site);
    // The keyring follows in the background; what it says shows when it answers.
    if (!before.isEmpty() && before != site.name) {
        // Queued ahead of the password step below. Renaming A to B with a new password typed moves
        // A's password first and stores the typed one after it, so the typed one is what B ends
        // with.
        QueueKeyring({QString::fromUtf8("正在把密碼移到新的名稱…"),
                      [this, before, name = site.name](Keyring::Done done) {
                          Keyring::MoveLater(before, name, this, std::move(done));
                      },
                      [this](const KeyringResult& moved) {
                          if (moved.status != KeyringStatus::Ok) ShowError(moved.message);
                      }});
    }
    // An empty box means "unchanged", so the stored password is only looked up, not replaced.
    if (!passwordBox->text().isEmpty())
        TakePassword(site.name);
    else
        ShowPasswordState(site.name);
    return true;  // in the file; a keyring problem is shown beside it
}

// Adds a step to the end of the queue and starts it if none is running. Steps run in the order
// queued, which the move before a store relies on.
void SiteDialog::QueueKeyring(KeyringStep step) {
    // A new check replaces those still waiting. Clicking through sites A, B and C while A's check
    // runs drops B's when C's is queued, so only A's and C's reach the keyring. The running step
    // has left the queue and is not touched.
    if (step.check) std::erase_if(keyringSteps, [](const KeyringStep& queued) { return queued.check; });
    keyringSteps.push_back(std::move(step));
    if (!keyringBusy) NextKeyringStep();
}

// Starts the next step, or ends the run when none is left. It is called for the first step by
// QueueKeyring and afterwards from each step's answer, so one call is under way at a time.
void SiteDialog::NextKeyringStep() {
    // Once the dialog is waiting to open a site, checks would only delay it: their answer is for a
    // label about to go.
    if (openWhenDone) std::erase_if(keyringSteps, [](const KeyringStep& queued) { return queued.check; });
    keyringBusy = !keyringSteps.empty();
    checking = false;
    if (!keyringBusy) {
        // The wait begun in OpenSite ends here, after the last store, move or removal has
        // answered, whether or not it succeeded.
        if (openWhenDone) accept();
        return;
    }
    KeyringStep step = std::move(keyringSteps.front());
    keyringSteps.pop_front();
    // Remembered because the step is no longer in the queue: OpenSite needs to know whether the
    // running call is one worth waiting for.
    checking = step.check;
    passwordState->setText(step.saying);
    // Called only while the dialog is there: its going cancels the call.
    step.start([this, then = std::move(step.then)](const KeyringResult& result) {
        // The answer is handled before the next step starts, while keyringBusy is still true; a
        // step queued from inside it joins the queue instead of starting a second call.
        then(result);
        NextKeyringStep();
    });
}

// Asks the keyring whether it holds a password for `name` and shows the answer later. An empty
// name, a site not yet saved, is not asked about: the label is cleared and the button enabled
// again.
void SiteDialog::ShowPasswordState(const QString& name) {
    if (name.isEmpty()) {
        passwordState->clear();
        forgetPasswordButton->setEnabled(true);
        return;
    }
    // The closing `true` marks the step as a check: a newer check may replace it while it waits,
    // and opening a site does not wait for it.
    QueueKeyring({QString::fromUtf8("正在向鑰匙圈查詢這個站台的密碼…"),
                  [this, name](Keyring::Done done) { Keyring::HasLater(name, this, std::move(done)); },
                  [this, shown = editing](const KeyringResult& held) {
                      if (editing == shown) ShowHeld(held);  // else another site is shown by now
                  },
                  true});
}

// Shows whether a password is held, taking Ok to mean "it is there". The button is disabled only
// on NotFound; after another failure the keyring may still hold a password, so removing it stays
// possible.
void SiteDialog::ShowHeld(const KeyringResult& held) {
    switch (held.status) {
    case KeyringStatus::Ok:
        passwordState->setText(QString::fromUtf8("鑰匙圈裡已存有這個站台的密碼。"));
        break;
    case KeyringStatus::NotFound:
        passwordState->setText(QString::fromUtf8("鑰匙圈裡沒有這個站台的密碼；自動登入時會詢問。"));
        break;
    default:
        passwordState->setText(held.message);
        break;
    }
    forgetPasswordButton->setEnabled(held.status != KeyringStatus::NotFound);
}

// Moves the typed password from the box to the keyring, wiping each copy made on the way as soon
// as the next one exists: the box's text, then its UTF-8 bytes.
void SiteDialog::TakePassword(const QString& name) {
    QString text = TakeBoxText(passwordBox);
    QByteArray typed = text.toUtf8();
    WipeText(text);
    // Kept by the step until the keyring has it (or gave up), then wiped.
    auto password = std::make_shared<SecretBytes>(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
    WipeMemory(typed.data(), static_cast<std::size_t>(typed.size()));
    // The step shares the password through a pointer, so however often the function object is
    // copied there is one buffer, and one Wipe clears it for all of them.
    QueueKeyring({QString::fromUtf8("正在把密碼存入鑰匙圈…"),
                  [this, name, password](Keyring::Done done) {
                      Keyring::StoreLater(name, *password, this, std::move(done));
                      password->Wipe();  // the call holds its own copy
                  },
                  [this, shown = editing](const KeyringResult& stored) {
                      if (stored.status != KeyringStatus::Ok)
                          ShowError(QString::fromUtf8("密碼沒有存下；自動登入時會每次詢問。\n") + stored.message);
                      // A failure is reported whichever site is shown, but the label beside the
                      // password box changes only if the same site is still there.
                      if (editing == shown) ShowHeld(stored);
                  }});
}

// Removes the site being edited and its password after a question, then shows the first site left,
// or a blank new one. Returns false if there is no saved site, the user does not agree or the file
// refuses.
bool SiteDialog::DeleteSite() {
    if (editing.isEmpty()) return false;
    QMessageBox question(QMessageBox::Question, windowTitle(), QString::fromUtf8("刪除站台「%1」和它的密碼？").arg(editing),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName(QStringLiteral("deleteQuestion"));
    NameButtons(question);
    question.setDefaultButton(QMessageBox::No);
    // Anything but Yes, closing the question included, leaves the site alone.
    if (question.exec() != QMessageBox::Yes) return false;
    // The file goes first: if it cannot be changed, the password is kept along with the site.
    if (!file.Remove(editing)) {
        ShowError(file.Error());
        return false;
    }
    // The step takes its own copy of the name, since `editing` moves on to another site below,
    // possibly before the step's turn comes.
    QueueKeyring({QString::fromUtf8("正在從鑰匙圈刪除密碼…"),
                  [this, name = editing](Keyring::Done done) { Keyring::RemoveLater(name, this, std::move(done)); },
                  [this](const KeyringResult& removed) {
                      if (removed.status != KeyringStatus::Ok) ShowError(removed.message);
                  }});
    ReloadList({});
    if (file.Sites().empty())
        StartNewSite(Site{});
    else
        SelectSite(file.Sites().front().name);
    return true;
}

// Removes the password but keeps the site. For a site not yet saved the name typed in the box is
// used; with none there is nothing to ask for.
void SiteDialog::ForgetPassword() {
    const QString name = editing.isEmpty() ? nameBox->text().trimmed() : editing;
    if (name.isEmpty()) return;
    QueueKeyring({QString::fromUtf8("正在從鑰匙圈刪除密碼…"),
                  [this, name](Keyring::Done done) { Keyring::RemoveLater(name, this, std::move(done)); },
                  [this, shown = editing](const KeyringResult& removed) {
                      ShowError(removed.status == KeyringStatus::Ok ? QString() : removed.message);
                      if (editing != shown) return;
                      // Ok here means the removal worked, whereas ShowHeld reads Ok as "a password
                      // is held"; so success is passed on as NotFound. Other results go through as
                      // they are.
                      ShowHeld(removed.status == KeyringStatus::Ok ? KeyringResult{KeyringStatus::NotFound, {}} : removed);
                  }});
}

void SiteDialog::OpenSite() {
    // What the boxes say is what opens: the site is saved first.
    if (!SaveSite()) return;
    if (const Site* site = file.Find(editing)) {
        // A copy, so the choice stands while the dialog waits for the keyring and its boxes can
        // still change.
        chosen = *site;
        // Its login looks for the password: the site opens once the keyring
        // has it (or gave up). A check the dialog only shows need not wait.
        const bool storing = (keyringBusy && !checking) ||
                             std::any_of(keyringSteps.begin(), keyringSteps.end(), [](const KeyringStep& step) { return !step.check; });
        // With no rename and no typed password, SaveSite queues just a check, and if nothing else
        // is pending the dialog closes at once. After a typed password a store is running or
        // queued, so NextKeyringStep closes it when the queue is empty.
        if (storing)
            openWhenDone = true;
        else
            accept();
    }
}
