#pragma once
// The row of steps in the header: where the user is in the wizard. Steps before
// the current one carry a check mark, the current one is highlighted and shows
// whether it is being edited, working (a spinning arc) or failed.

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace seqloom {

class StepProgressBar : public QWidget {
    Q_OBJECT

public:
    enum class Status { Pending, Milestone, Complete, Active, Failed, Ongoing };
    Q_ENUM(Status)

    struct Step {
        QString text;
        int weight = 1;
        bool visible = true;
        Status status = Status::Pending;
        int width = 0;  // of text, in the bar's font
        int pos = 0;    // horizontal centre, placed at each paint
    };

    // The bar's three colours. By default each is read from the application
    // palette at every use; a replacement applies to every bar.
    enum class Colour { bold, base, weak };
    static QColor colour(Colour which);
    static void setColour(Colour which, std::function<QColor()> source);
    static void setColour(Colour which, const QColor& fixed);
    static void resetColours();

    explicit StepProgressBar(QWidget* parent = nullptr);

    void addStep(std::optional<QString> key, const QString& text, int weight = 1, bool visible = true);
    void activateKey(const std::optional<QString>& key);
    void activateIndex(int index);
    void activateNext() { activateIndex(active + 1); }
    void activatePrevious() { activateIndex(active - 1); }
    void activateFirst() { activateIndex(-1); }
    void activateFinal() { activateIndex(static_cast<int>(steps.size())); }
    void setStatus(Status status = Status::Active);
    // The last visible step at or before `active`, or -1.
    int getVisibleActiveStep() const;

    int minimumWidth() const;
    int minimumHeight() const;
    QSize sizeHint() const override { return {minimumWidth(), minimumHeight()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Places the visible steps for the current size (done at each paint), and
    // says for each line between neighbouring visible steps whether it is drawn
    // complete.
    void placeSteps();
    std::vector<bool> completeLines() const;
    bool animating() const { return timer_.isActive(); }

    std::vector<Step> steps;
    std::map<QString, int> keys;
    int active = -1;

    static constexpr int timerStep = 10;
    static constexpr int textPadding = 20;
    static constexpr int verticalPadding = 4;
    static constexpr int indicatorPadding = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measure(Step& step) const;
    std::vector<int> visibleSteps() const;
    int textY() const;
    int lineY() const;
    void tick();

    QTimer timer_;
};

}  // namespace seqloom
