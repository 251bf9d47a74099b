#pragma once
// A project like the sample's, made in the test's folder: the directory
// database "Daten" with the families Kunden (form, job, module) and
// Rechnungen (form, report), the element files present, saved as
// Beispiel.nvx and loaded again; a project window over it with a modal
// driver for its messages.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QTreeWidget>

#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "shell/projectwnd/LmxProjectFrm.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace projectwndtest {

template <class T>
T& AddSampleElement(TLmxProjectFamily& Family, const std::string& Name, const std::string& File) {
  auto element = std::make_unique<T>(&Family);
  element->Name = Name;
  element->FileName = File;
  nvxtest::WriteText(File, "");
  return static_cast<T&>(Family.AddElement(std::move(element)));
}

class ProjectWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.File("Daten"));
    TLmxProject made;
    made.FileName = ProjectFile();
    made.Name = "Beispiel";
    made.Database.Name = "Daten";
    made.Database.Location = dir.File("Daten");
    TLmxProjectFamily& customers = made.AddTable(dir.File("Daten/Kunden.dat"));
    auto& form = AddSampleElement<TLmxProjectForm>(customers, "Kunden", dir.File("Kunden.frm"));
    form.Module().Name = "Modul_Kunden";
    form.Module().FileName = dir.File("Modul_Kunden.mod");
    nvxtest::WriteText(form.Module().FileName, "");
    AddSampleElement<TLmxProjectJob>(customers, "Kundenliste", dir.File("Kundenliste.job"));
    AddSampleElement<TLmxProjectModule>(customers, "Start", dir.File("Start.mod"));
    TLmxProjectFamily& invoices = made.AddTable(dir.File("Daten/Rechnungen.dat"));
    AddSampleElement<TLmxProjectForm>(invoices, "Rechnungen", dir.File("Rechnungen.frm"));
    AddSampleElement<TLmxProjectReport>(invoices, "Umsatz", dir.File("Umsatz.ber"));
    made.SaveToFile();
    project.FileName = ProjectFile();
    project.LoadFromFile();
    window.SetProject(&project);
  }

  std::string ProjectFile() const { return dir.File("Beispiel.nvx"); }
  std::string ProjectBytes() const { return nvxtest::ReadText(ProjectFile()); }
  // The project as the file on disk holds it now.
  std::unique_ptr<TLmxProject> Reloaded() const {
    auto reloaded = std::make_unique<TLmxProject>();
    reloaded->FileName = ProjectFile();
    reloaded->LoadFromFile();
    return reloaded;
  }
  QTreeWidgetItem* Node(const char* QualifiedName, int Kind) const {
    return window.FindNode(QString::fromUtf8(QualifiedName), Kind);
  }
  // The texts of a node's children, joined by ",".
  static std::string ChildTexts(const QTreeWidgetItem* Node) {
    std::string texts;
    for (int i = 0; i < Node->childCount(); ++i) texts += (i ? "," : "") + Node->child(i)->text(0).toStdString();
    return texts;
  }
  static std::string ElementNames(const TLmxProjectFamily& Family) {
    std::string names;
    for (int32_t i = 0; i < Family.ElementCount(); ++i) names += (i ? "," : "") + Family.Elements(i).Name;
    return names;
  }
  std::string LastMessage() const {
    return driver.Records().empty() ? std::string() : driver.Records().back().Text.toStdString();
  }

  nvxtest::TempDir dir;
  TLmxProject project;
  shell::projectwnd::TLmxProjectWindow window;
  platform::ui::ModalDriver driver;
};

} // namespace projectwndtest
