// tessalune-controls-demo: the client's widget kit as the practitioner sees it — numeric editors in
// their three colours, with spin buttons and the tool-tip of allowed values, an acuity combo filled
// by the fitting core, an axis cross, and the message band scrolling two remarks.
//
//   tessalune-controls-demo [--screenshot FILE.png]
// With --screenshot the window is grabbed into FILE after a moment and the program ends.

#include "EditNumerique.h"
#include "UnitBitmapHelper.h"
#include "UnitComboboxHelper.h"
#include "UnitFormatSettings.h"
#include "UnitMarquee.h"
#include "UnitVisualAcuityScale.h"
#include "UnitWidgetSinks.h"
#include "WheelGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cstdio>

namespace {

TEditNumeric* Editor(QWidget* parent, const char* name, float value, bool locked = false) {
  auto* e = new TEditNumeric(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->SetDecimals(2);
  e->SetLowMaxBound(6.5f);
  e->SetLowMinBound(7.0f);
  e->SetHighMinBound(8.5f);
  e->SetHighMaxBound(9.5f);
  e->SetValueStep(0.05f);
  e->SetHighMaxLocked(locked);
  e->SetValue(value);
  e->setMinimumWidth(120);
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  UseClassicNumberLocale();  // Qt took the C library's locale from the environment
  InstallWheelGuard();
  QString screenshot;
  for (int i = 1; i + 1 < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--screenshot"))
      screenshot = QString::fromLocal8Bit(argv[i + 1]);

  QWidget window;
  window.setWindowTitle(QString::fromUtf8("Tessalune — contrôles"));
  auto* column = new QVBoxLayout(&window);

  auto* top = new QHBoxLayout;
  column->addLayout(top);

  auto* kera = new QGroupBox(QString::fromUtf8("Kératométrie (mm)"), &window);
  auto* form = new QFormLayout(kera);
  form->addRow(QStringLiteral("Kf (recommandé)"), Editor(kera, "NbKeraKf", 7.8f));
  form->addRow(QStringLiteral("Ks (hors recommandation)"), Editor(kera, "NbKeraKs", 9.0f));
  form->addRow(QString::fromUtf8("r0 (bloqué à 9,50)"), Editor(kera, "NbOldRO", 12.0f, true));
  auto* empty = Editor(kera, "NbKeraAxe", std::nanf(""));
  form->addRow(QStringLiteral("Vide"), empty);

  auto* acuity = new QGroupBox(QString::fromUtf8("Acuité visuelle (Monoyer)"), &window);
  auto* acuityBox = new QVBoxLayout(acuity);
  auto* combo = new QComboBox(acuity);
  combo->setObjectName(QStringLiteral("ComboAVVLM"));
  TVisualAcuityScaleManager::Initialize();
  TComboSink sink(combo);
  TVisualAcuityScaleManager::FillComboScaleValues(sink, TVisualAcuityScale::Monoyer);
  SelectComboTag(combo, 40);
  acuityBox->addWidget(combo);
  auto* picture = new QLabel(acuity);
  QImage cross(140, 100, QImage::Format_ARGB32);
  cross.fill(Qt::white);
  DrawAxisOnBitmap(cross, 30.0, QColor(0, 120, 215), false);
  DrawAxisCrossOnBitmap(cross, 30.0, Qt::red, 2.0, false);
  picture->setPixmap(QPixmap::fromImage(cross));
  picture->setToolTip(QString::fromUtf8("Axe 30°"));
  acuityBox->addWidget(picture);
  acuityBox->addStretch();

  top->addWidget(kera);
  top->addWidget(acuity);

  // The band: a container that clips the scrolling label, the close button at its right.
  auto* band = new QWidget(&window);
  band->setObjectName(QStringLiteral("LayoutButtons"));
  band->setFixedHeight(32);
  band->setAutoFillBackground(true);
  QPalette bp = band->palette();
  bp.setColor(QPalette::Window, QColor(255, 246, 214));
  band->setPalette(bp);
  auto* label = new QLabel(band);
  label->setObjectName(QStringLiteral("LabelInfoMarquee"));
  label->move(8, 7);
  auto* close = new QPushButton(QStringLiteral("✕"), band);
  close->setObjectName(QStringLiteral("ButtonClearProblems"));
  close->setFixedSize(26, 26);
  QVariantAnimation anim;
  column->addWidget(band);

  window.resize(720, 330);
  window.show();
  close->move(band->width() - close->width() - 3, 3);

  TInfoMarquee marquee(label, &anim, band, close);
  marquee.ResizeView(0.0f, static_cast<float>(close->x()));
  marquee.Manage(TIDMessage::Diff_Es_Ef, true);
  marquee.Manage(TIDMessage::ErrorPLowerThanK, true);
  // Part of the way along, so a still picture shows the text inside the band.
  anim.setCurrentTime(anim.duration() / 3);

  if (!screenshot.isEmpty()) {
    QTimer::singleShot(1200, &window, [&] {
      empty->setFocus();
      const bool ok = window.grab().save(screenshot);
      std::fprintf(stderr, ok ? "saved %s\n" : "could not save %s\n", screenshot.toLocal8Bit().constData());
      app.exit(ok ? 0 : 1);
    });
  }
  return app.exec();
}
