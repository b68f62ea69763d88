#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QString>

#include <iterator>

// Allocated before main runs and never freed: the window and the search share
// it for the whole life of the process.
int *opSpread = new int[3]();
double resHarm = 0.0;

int calcHp(int base, int evs)
{
    return (evs / 4 + 2 * base + 131) / 2 + 10;
}

int calcDef(int base, int evs, bool nature)
{
    const int stat = (evs / 4 + 2 * base + 31) / 2 + 5;
    if (!nature)
        return stat;
    // Multiplied by the double 1.1 and truncated. For every stat the inputs
    // can give this adds a tenth rounded down, and 110 becomes exactly 121.
    return static_cast<int>(stat * 1.1);
}

int calcSpDef(int base, int evs, bool nature)
{
    return calcDef(base, evs, nature);
}

double calcHarm(int hp, int def, int spDef, float bias)
{
    // The weights stay in single precision and are widened only when applied
    // to the finished quotients: at a bias of 0.01 this shows in the eighth
    // significant digit of the harm.
    const float spDefWeight = bias + bias;
    const float defWeight = 2.0f - spDefWeight;
    const double defQuotient =
        static_cast<double>(2 * def + 20000) / static_cast<double>(hp * def);
    const double spDefQuotient =
        static_cast<double>(2 * spDef + 20000) / static_cast<double>(hp * spDef);
    return static_cast<double>(defWeight) * defQuotient
           + static_cast<double>(spDefWeight) * spDefQuotient;
}

namespace {

// Both searches. The splits are met in increasing HP EVs, then increasing Def
// EVs; the SpDef EVs follow from the target, so only the splits that add up
// to it are visited.
void searchSpread(int spareEvs, int baseHp, int baseDef, int baseSpDef, float bias,
                  bool defNature, bool spDefNature)
{
    // Truncating: 510 gives 508, and -1 to -3 give 0. A target outside
    // 0..756 leaves no SpDef EVs within 0..252, so nothing is accepted.
    const int target = spareEvs - spareEvs % 4;

    double bestHarm = 9000.0;
    int best[3] = {0, 0, 0};
    bool accepted = false;
    for (int hpEvs = 0; hpEvs <= 252; hpEvs += 4) {
        const int hp = calcHp(baseHp, hpEvs);
        for (int defEvs = 0; defEvs <= 252; defEvs += 4) {
            const int spDefEvs = target - hpEvs - defEvs;
            if (spDefEvs < 0 || spDefEvs > 252)
                continue;
            const double harm = calcHarm(hp, calcDef(baseDef, defEvs, defNature),
                                         calcSpDef(baseSpDef, spDefEvs, spDefNature), bias);
            // Only a strictly lower harm is taken: of equal harms the first
            // split met stays, and a harm that is not a number never wins.
            if (harm < bestHarm) {
                bestHarm = harm;
                best[0] = hpEvs;
                best[1] = defEvs;
                best[2] = spDefEvs;
                accepted = true;
            }
        }
    }

    opSpread[0] = best[0];
    opSpread[1] = best[1];
    opSpread[2] = best[2];
    if (accepted)
        resHarm = bestHarm;
}

} // namespace

void calcSpread(int spareEvs, int baseHp, int baseDef, int baseSpDef, float bias)
{
    searchSpread(spareEvs, baseHp, baseDef, baseSpDef, bias, false, false);
}

void calcSpread(int spareEvs, int baseHp, int baseDef, int baseSpDef, float bias,
                bool natureOnDef)
{
    searchSpread(spareEvs, baseHp, baseDef, baseSpDef, bias, natureOnDef, !natureOnDef);
}

namespace {

// The part of `widget` that it and each of its parents show, in the
// coordinates of `window`.
QRect shownPart(const QWidget *widget, const QWidget *window)
{
    QRect part = widget->rect();
    for (const QWidget *w = widget; w != window; w = w->parentWidget())
        part = part.translated(w->pos()) & w->parentWidget()->rect();
    return part;
}

// The room a label's text takes, in the label's coordinates, laid out as the
// label draws it: across, its advance; from top to bottom, its ink, placed on
// a line of the font's full height centred in the label, so that a descender
// can reach below a label that the line overflows. (Glyphs' ink is rounded
// out to whole pixels, too coarse to measure a width by.) Edges go to the
// nearest pixel: one the text covers less than half of shows no ink.
QRect inkOf(const QLabel *label)
{
    const QFontMetricsF metrics(label->font(), label);
    const QRectF line = metrics.boundingRect(QRectF(label->contentsRect()),
                                             int(label->alignment()), label->text());
    const QRectF ink = metrics.tightBoundingRect(label->text());
    const qreal baseline = line.top() + metrics.ascent();
    return QRect(QPoint(qRound(line.left()), qRound(baseline + ink.top())),
                 QPoint(qRound(line.right()) - 1, qRound(baseline + ink.bottom()) - 1));
}

// Whether every control of the window shows the room its style asks for, and
// every label the ink of its text, within what it and its parents show.
// Widgets that stay hidden, such as a helper a platform theme adds, do not
// count.
bool showsWhole(const QWidget *window)
{
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window))
            continue;
        const QRect shown = shownPart(widget, window);
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            const QRect ink = inkOf(label).translated(label->mapTo(window, QPoint()));
            if (!label->text().isEmpty() && (ink & shown) != ink)
                return false;
        } else if (qobject_cast<const QAbstractButton *>(widget)
                   || qobject_cast<const QAbstractSpinBox *>(widget)
                   || qobject_cast<const QAbstractSlider *>(widget)) {
            const QSize needs = widget->sizeHint();
            if (shown.width() < needs.width() || shown.height() < needs.height())
                return false;
        }
    }
    return true;
}

// The layouts place nothing until the window is first shown: run them now,
// on the geometry the window and its containers have.
void layOut(QWidget *window)
{
    const QList<QLayout *> layouts = window->findChildren<QLayout *>();
    for (QLayout *layout : layouts) {
        if (layout == layout->parentWidget()->layout()) {
            layout->invalidate();
            layout->activate();
        }
    }
}

// The form places the columns and read-outs at fixed pixels, drawn for Qt's
// own style and its 9 pt font. A desktop's style or font may need more room:
// then the window and every fixed place and size grow by the least factor,
// in steps of 1 %, that shows everything whole, with room for the widest
// results. The fonts stay the desktop's. Where the form's pixels suffice,
// nothing changes.
void growToFit(QMainWindow *window, const Ui_MainWindow *ui)
{
    window->ensurePolished();

    // The read-outs are empty or short now: measure them with the widest
    // texts results give, in the widest digit of their font, then put back
    // what they show.
    const struct {
        QLabel *label;
        const char *widest;
    } readOuts[] = {{ui->lblResHP, "000"},      {ui->lblResDef, "000"},
                    {ui->lblResSpDef, "000"},   {ui->lblResHPStat, "000"},
                    {ui->lblResDefStat, "000"}, {ui->lblResSpDefStat, "000"},
                    {ui->lblResBias, "0.00"},   {ui->lblResHarm, "0.000000"}};
    QString shownTexts[std::size(readOuts)];
    for (std::size_t i = 0; i < std::size(readOuts); ++i) {
        QLabel *const label = readOuts[i].label;
        const QFontMetricsF metrics(label->font(), label);
        QChar digit = QLatin1Char('0');
        for (const QChar other : QStringLiteral("123456789")) {
            if (metrics.horizontalAdvance(other) > metrics.horizontalAdvance(digit))
                digit = other;
        }
        shownTexts[i] = label->text();
        label->setText(QString::fromLatin1(readOuts[i].widest).replace(QLatin1Char('0'), digit));
    }

    // What the form places at fixed pixels, in the central widget and in the
    // group box, neither of which has a layout.
    QWidget *const places[] = {ui->verticalLayoutWidget_2, ui->horizontalLayoutWidget,
                               ui->lblSuggested,           ui->formLayoutWidget_2,
                               ui->lblGivingStats,         ui->formLayoutWidget_3,
                               ui->lblBias,                ui->lblResBias,
                               ui->lblGivingHarm,          ui->lblResHarm};
    QRect drawnPlaces[std::size(places)];
    for (std::size_t i = 0; i < std::size(places); ++i)
        drawnPlaces[i] = places[i]->geometry();
    const QSize drawn = window->size();

    // In whole percents and pixels, so that every edge lands on the same pixel
    // on every machine; an edge, not a size, is scaled, so that what meets in
    // the form still meets.
    constexpr int kMostPercent = 400;
    layOut(window);
    for (int percent = 101; percent <= kMostPercent && !showsWhole(window); ++percent) {
        auto scaled = [percent](int pixels) { return (pixels * percent + 50) / 100; };
        for (std::size_t i = 0; i < std::size(places); ++i) {
            const QRect &r = drawnPlaces[i];
            places[i]->setGeometry(QRect(QPoint(scaled(r.left()), scaled(r.top())),
                                         QPoint(scaled(r.left() + r.width()) - 1,
                                                scaled(r.top() + r.height()) - 1)));
        }
        window->setFixedSize(scaled(drawn.width()), scaled(drawn.height()));
        layOut(window);
    }

    for (std::size_t i = 0; i < std::size(readOuts); ++i)
        readOuts[i].label->setText(shownTexts[i]);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_MainWindow)
{
    ui->setupUi(this);
    growToFit(this, ui);

    opSpread[0] = 0;
    opSpread[1] = 0;
    opSpread[2] = 0;
    resHarm = 0.0;
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::on_btnGo_clicked()
{
    // A search that finds no split leaves resHarm as it was; start from 0 so
    // that such a request never shows the previous request's harm.
    resHarm = 0.0;

    const bool nature = ui->cbxNature->isChecked();
    const bool natureOnDef = nature && ui->rbtDef->isChecked();

    const int spareEvs = ui->sbxSpareEvs->value();
    const int baseHp = ui->sbxHP->value();
    const int baseDef = ui->sbxDef->value();
    const int baseSpDef = ui->sbxSpDef->value();
    const float bias = static_cast<float>(ui->hrsDefType->value()) / 100.0f;

    if (nature)
        calcSpread(spareEvs, baseHp, baseDef, baseSpDef, bias, natureOnDef);
    else
        calcSpread(spareEvs, baseHp, baseDef, baseSpDef, bias);

    const bool defNature = natureOnDef;
    const bool spDefNature = nature && !natureOnDef;

    ui->lblResHPStat->setText(QString::number(calcHp(baseHp, opSpread[0])));
    ui->lblResDefStat->setText(QString::number(calcDef(baseDef, opSpread[1], defNature)));
    ui->lblResSpDefStat->setText(
        QString::number(calcSpDef(baseSpDef, opSpread[2], spDefNature)));

    ui->lblResHP->setText(QString::number(opSpread[0]));
    ui->lblResDef->setText(QString::number(opSpread[1]));
    ui->lblResSpDef->setText(QString::number(opSpread[2]));

    ui->lblResHarm->setText(QString::number(resHarm, 'g', 6));
}

void MainWindow::on_cbxNature_clicked()
{
    const bool nature = ui->cbxNature->isChecked();
    ui->rbtDef->setEnabled(nature);
    ui->rbtSpDef->setEnabled(nature);
}

void MainWindow::on_hrsDefType_valueChanged(int value)
{
    const float bias = static_cast<float>(value) / 100.0f;
    ui->lblResBias->setText(QString::number(static_cast<double>(bias), 'g', 6));
}
