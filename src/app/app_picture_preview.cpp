// Picture previews of a page: the hover delay, the popup's place beside the
// link and its frames, and the status line's words while a picture loads.
#include "app/app_picture_preview.h"

#include <QGuiApplication>
#include <QScreen>

#include "pictures/picture_fetch.h"

namespace {

// A third of the screen the link is on, each way.
QSize PopupFit(const QRect& beside) {
    // No screen holds the centre of a link that lies partly off the desktop, so the primary screen
    // stands in, then a fixed size. An available area of 1920 by 1080 gives 640 by 360.
    const QScreen* screen = QGuiApplication::screenAt(beside.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    return {std::max(1, available.width() / 3), std::max(1, available.height() / 3)};
}

}  // namespace

PicturePopup::PicturePopup(QWidget* parent) : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("picturePopup"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QStringLiteral("background: black; border: 1px solid #808080;"));
    setAlignment(Qt::AlignCenter);
    animation = new QTimer(this);
    // Single shot, because ShowFrame starts it again with each frame's own delay.
    animation->setSingleShot(true);
    connect(animation, &QTimer::timeout, this, [this] {
        // The remainder wraps the animation round: of three frames, 2 is followed by 0. The check
        // is needed because ShowPicture stores a picture before it looks whether it has frames.
        if (picture && !picture->frames.empty()) ShowFrame((static_cast<std::size_t>(frame) + 1) % picture->frames.size());
    });
}

void PicturePopup::ShowPicture(std::shared_ptr<const DecodedPicture> shown, const QRect& beside) {
    picture = std::move(shown);
    if (!picture || picture->frames.empty()) return;
    // Two pixels more each way for the one-pixel border. The first frame sets the size for the
    // whole animation.
    const QSize size = picture->frames.front().image.size() + QSize(2, 2);
    resize(size);
    // Below the link, else above it; kept on the link's screen.
    const QScreen* screen = QGuiApplication::screenAt(beside.center());
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size * 4);
    QPoint at(beside.left(), beside.bottom() + 4);
    // With the area's bottom at 1079, a popup 362 high and a link from 980 to 1000, 1004 + 362 is
    // too low, so the top goes to 980 - 4 - 362 = 614.
    if (at.y() + size.height() > area.bottom()) at.setY(beside.top() - 4 - size.height());
    // The inner max keeps the upper bound from falling below the lower one when the popup is
    // larger than the area, which std::clamp does not allow.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    move(at);
    ShowFrame(0);
    show();
    raise();
}

void PicturePopup::ShowFrame(std::size_t index) {
    frame = static_cast<int>(index);
    const PictureFrame& shown = picture->frames[index];
    setPixmap(QPixmap::fromImage(shown.image));
    // A still picture, or a frame without a delay, leaves the timer alone and stays as it is.
    if (shown.delayMs > 0 && picture->frames.size() > 1) animation->start(shown.delayMs);
}

PicturePreview::PicturePreview(QWidget* popupParent)
    : QObject(popupParent), fetcher(new PictureFetcher(this)), popup(new PicturePopup(popupParent)),
      hoverTimer(new QTimer(this)) {
    settings.trustedHosts = DefaultTrustedHosts();
    fetcher->SetTrustedHosts(settings.trustedHosts);
    hoverTimer->setSingleShot(true);
    hoverTimer->setInterval(HoverMs);
    connect(hoverTimer, &QTimer::timeout, this, &PicturePreview::Start);
    connect(fetcher, &PictureFetcher::Loaded, this,
            [this](const QUrl& url, std::shared_ptr<const DecodedPicture> picture) {
                // A result for a link the pointer has left is dropped; after Hide nothing is
                // wanted, so no address matches.
                if (url != wanted) return;
                if (statusShown && status) status(QString(), 0);
                statusShown = false;
                if (popup) popup->ShowPicture(std::move(picture), wantedBeside);
            });
    connect(fetcher, &PictureFetcher::Failed, this, [this](const QUrl& url, const QString& why) {
        if (url != wanted) return;
        statusShown = false;
        if (status) status(QString::fromUtf8("圖片載入失敗：%1").arg(why), 5000);
    });
}

PicturePreview::~PicturePreview() = default;

void PicturePreview::SetSettings(const PictureSettings& chosen) {
    settings = chosen;
    fetcher->SetTrustedHosts(settings.trustedHosts);
    if (!settings.preview) Hide();
}

std::optional<QUrl> PicturePreview::PictureFor(const std::string& target) const {
    if (!settings.preview) return std::nullopt;
    return PictureUrl(target, settings.trustedHosts);
}

void PicturePreview::Hovered(const std::optional<std::string>& target, const QRect& beside) {
    const std::optional<QUrl> url = target ? PictureFor(*target) : std::nullopt;
    // Neither the timer nor a running fetch starts over. A failed picture stays wanted too, so it
    // is not asked for again until the pointer leaves the link.
    if (url && url == wanted) return;  // still on the same picture
    // Must come before the new picture is noted, since Hide clears what is wanted.
    Hide();
    if (!url) return;
    wanted = url;
    wantedBeside = beside;
    hoverTimer->start();
}

void PicturePreview::ShowNow(const std::string& target, const QRect& beside) {
    Hide();
    wanted = PictureFor(target);
    wantedBeside = beside;
    if (wanted) Start();
}

void PicturePreview::Hide() {
    hoverTimer->stop();
    fetcher->Cancel();
    if (popup) popup->hide();
    // Only words this preview put on the status line are cleared, not those of others.
    if (statusShown && status) status(QString(), 0);
    statusShown = false;
    wanted.reset();
}

void PicturePreview::Start() {
    if (!wanted) return;
    statusShown = true;
    if (status) status(QString::fromUtf8("正在載入圖片…"), 0);
    fetcher->Fetch(*wanted, PopupFit(wantedBeside));
}
