// A page's picture previews: a trusted picture link hovered for a moment,
// or chosen on the screen's menu, shows its picture in a popup beside the
// link; the status line says while it loads and why it failed. Asks the
// fetcher for pictures and shows them; decides nothing about trust itself.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pictures/picture_decode.h"
#include "pictures/picture_links.h"

class PictureFetcher;

// The popup: frameless beside the link, playing an animation's frames.
class PicturePopup : public QLabel {
    Q_OBJECT
public:
    explicit PicturePopup(QWidget* parent = nullptr);
    void ShowPicture(std::shared_ptr<const DecodedPicture> picture, const QRect& beside);
    // The frame shown now (tests probe its pixels).
    int Frame() const { return frame; }

private:
    void ShowFrame(std::size_t index);

    std::shared_ptr<const DecodedPicture> picture;
    QTimer* animation;
    int frame = 0;
};

class PicturePreview : public QObject {
    Q_OBJECT
public:
    // `popupParent` is the page: the popup hides with it.
    explicit PicturePreview(QWidget* popupParent);
    ~PicturePreview() override;

    void SetSettings(const PictureSettings& settings);
    const PictureSettings& Settings() const { return settings; }
    PictureFetcher* Fetcher() const { return fetcher; }
    // How long a link is hovered before its picture is fetched.
    static constexpr int HoverMs = 300;

    // The picture a link's preview shows; nothing when it has none.
    std::optional<QUrl> PictureFor(const std::string& target) const;
    // The pointer is on this link now (nothing: on no link); `beside` is the
    // link's cells on the desktop.
    void Hovered(const std::optional<std::string>& target, const QRect& beside);
    // Shows the link's picture at once (the screen's menu).
    void ShowNow(const std::string& target, const QRect& beside);
    void Hide();
    PicturePopup* Popup() const { return popup; }

    // What the status line says of the preview (empty: nothing), and for how long (0: until the next).
    std::function<void(const QString& text, int shownMs)> status;

private:
    void Start();

    PictureSettings settings;
    PictureFetcher* fetcher;
    QPointer<PicturePopup> popup;
    QTimer* hoverTimer;
    std::optional<QUrl> wanted;  // the hovered or chosen picture
    QRect wantedBeside;
    bool statusShown = false;
};
