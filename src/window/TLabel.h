#pragma once

#include <QLabel>

#include <string>

namespace kursofon {

// A label that holds its caption as bytes, exactly as set, and shows it decoded from the local
// 8-bit encoding as plain text. It sizes itself to the caption, growing to the right from its left
// edge; the window clips what does not fit, and nothing wraps.
class TLabel : public QLabel {
    Q_OBJECT
public:
    // A link is underlined, shows a pointing hand over it, is reached by Tab, and is clicked by
    // Space or Enter too; it shows a focus frame while it has the keyboard. A label is one from
    // the start, so that what asks about it while it is made (assistive technology) finds a link.
    enum class Kind { Text, Link };

    TLabel(QWidget* parent, int left, int top, std::string caption, Kind kind = Kind::Text);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    // Where the design puts the label; the window may have moved it right (LayOutCaptions).
    QPoint DesignPlace() const { return designPlace_; }

    bool IsLink() const { return link_; }
    // What a click does, for the keyboard and for assistive technology.
    void Click() { emit Clicked(); }

signals:
    // SetCaption has set a caption.
    void CaptionChanged();
    // A left-button press and release on the label; a double-click is one click, not two.
    void Clicked();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint designPlace_;
    std::string caption_;
    bool link_;
    bool pressed_ = false;
};

} // namespace kursofon
