/*
 * Gives tests a lens frame that builds its widgets in code and answers the capability interfaces
 * from public members, so a test can preset a value or read back what was stored. The record parts
 * at the end hand such frames out as owned base pointers and note each one, which lets a test
 * reach a frame it did not create itself.
 */
#pragma once
// A lens frame of the tests: every named editor and combo the controller and the editor reach, and the
// capabilities the concrete frames offer, kept in plain members.

#include <QComboBox>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "EditNumerique.h"
#include "UnitFrameLens.h"
#include "UnitRecord.h"

class TStandInFrame : public TFrameLens,
                      public IRoundedResults,
                      public IFluoAnalysis,
                      public ISuggestedGeometry,
                      public IBiomicroscopyValues {
 public:
  TStandInFrame(int Family, int Track) : TFrameLens(nullptr), Family(Family), Track(Track) {
    setObjectName(QString("StandIn%1_%2").arg(Family).arg(Track));
    auto* box = new QWidget(this);
    auto* lay = new QVBoxLayout(box);
    auto editor = [&](const QString& Name) {
      auto* e = new TEditNumeric(box);
      e->setObjectName(Name);
      e->SetDecimals(2);
      lay->addWidget(e);
    };
    for (auto n : PreviousLensNames) {
      const QString name = QString::fromLatin1(n.data(), static_cast<int>(n.size()));
      // An entry X gives three editors: EditX, EditX1 and EditX2.
      editor("Edit" + name);
      editor("Edit" + name + "1");
      editor("Edit" + name + "2");
    }
    for (const char* n : {"Sph", "Cyl", "Axe"}) editor(QString("EditExpectedRefra") + n);
    for (const char* n : {"ComboBoxBioCornealStaining", "ComboBoxBioMobility"}) {
      auto* c = new QComboBox(box);
      c->setObjectName(n);
      for (int tag : {1, 2, 3}) c->addItem(QString::number(tag), tag);
      // Adding the first item to an empty combo selects it, so the selection is cleared here to
      // start with no choice made. Index and tag differ by one: index 0 holds tag 1.
      c->setCurrentIndex(-1);
      lay->addWidget(c);
    }
    // The picture area, where the fluorescein picture and the profiles arrive.
    lay->addWidget(BuildFluoArea(box, "Chart", 96).Area);
    MainLayout()->addWidget(box);
    FinishConstruction();
  }

  int Family, Track;
  int FillCount = 0;
  int SettingsCount = 0;
  bool Round = true;
  std::map<std::string, float> Fluo;
  std::map<std::string, int> Bio;
  std::string Geometry;
  float Fleche = 0;
  float DiameterValue = 0;
  QImage Topography;

  bool GetRoundResults() override { return Round; }
  void SetRoundResults(bool Value) override { Round = Value; }
  // Reading a name never set inserts it with 0, so a read can add an entry to Fluo.
  float GetFluoAnalysis(const std::string& Name) override { return Fluo[Name]; }
  void SetFluoAnalysis(const std::string& Name, float Value) override { Fluo[Name] = Value; }
  // Looks before reading, so an unset name gives -1, distinct from a stored 0, and adds no entry.
  int GetBioValues(const std::string& Name) override { return Bio.count(Name) ? Bio[Name] : -1; }
  void SetBioValues(const std::string& Name, int Value) override { Bio[Name] = Value; }
  std::string GetSuggestionGeometry() override { return Geometry; }
  void SetSuggestionGeometry(const std::string& Value) override { Geometry = Value; }
  void SetSuggestionGeometryColor() override {}
  float GetSuggestionFleche() override { return Fleche; }
  void SetSuggestionFleche(float Value) override { Fleche = Value; }
  float GetDiameter() override { return DiameterValue; }
  void SetDiameter(float Value) override { DiameterValue = Value; }
  void SetImageTopography(const QImage& Value) override { Topography = Value; }
  void SetParametersSettings(TModel AModel) override {
    // Counted before the base call, so the count includes a call that throws.
    ++SettingsCount;
    TFrameLens::SetParametersSettings(AModel);
  }
  void FillFrame() override {
    ++FillCount;
    TFrameLens::FillFrame();
  }
};

// The parts of a record of the tests: stand-in frames (the made ones kept), the dialogs' values in memory.
struct TStandInRecordParts : TBaseRecordParts {
  // Not owning: the caller of MakeLensFrame owns each frame, and an entry dangles once that frame
  // is destroyed, since nothing here removes it.
  std::vector<TStandInFrame*> Made;
  std::unique_ptr<TFrameLens> MakeLensFrame(int Family, int Track) override {
    auto f = std::make_unique<TStandInFrame>(Family, Track);
    Made.push_back(f.get());
    return f;
  }
};
