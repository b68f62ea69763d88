// What a user waits for: a click of "Calculate Spread" until its result is
// drawn, beside one repaint of the whole window, and the search alone. It runs
// on any display; on Qt's offscreen platform it needs none, and the window is
// painted into memory as a display's backing store would be:
//   QT_QPA_PLATFORM=offscreen build/release/bench/bench_click -median 9
// Each click comes with another bias and so with other read-outs: a click
// that changed none would leave nothing but the button to repaint.
#include "mainwindow.h"

#include <QPushButton>
#include <QSlider>
#include <QtTest>

class BenchClick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clickAndRepaint();
    void repaintAlone();
    void searchAlone();

private:
    MainWindow window;
    QPushButton *go = nullptr;
    QSlider *slider = nullptr;
};

void BenchClick::initTestCase()
{
    go = window.findChild<QPushButton *>(QStringLiteral("btnGo"));
    slider = window.findChild<QSlider *>(QStringLiteral("hrsDefType"));
    QVERIFY(go && slider);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

void BenchClick::clickAndRepaint()
{
    int value = slider->minimum();
    QBENCHMARK {
        slider->setValue(value);
        value = value < slider->maximum() ? value + 1 : slider->minimum();
        QTest::mouseClick(go, Qt::LeftButton);
        window.repaint();
    }
}

void BenchClick::repaintAlone()
{
    QBENCHMARK {
        window.repaint();
    }
}

// The window's default inputs, 510 spare EVs and bases 75, 95 and 95, at each
// bias in turn.
void BenchClick::searchAlone()
{
    int position = 1;
    QBENCHMARK {
        calcSpread(510, 75, 95, 95, static_cast<float>(position) / 100.0f);
        position = position < 100 ? position + 1 : 1;
    }
}

QTEST_MAIN(BenchClick)
#include "bench_click.moc"
