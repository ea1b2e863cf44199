// The points window's commands on subjects, test columns and points.
#include "ui/punten/frmpunten.h"

namespace notilo {

void TPuntenForm::AAddVakExecute() { AddVak(); }
void TPuntenForm::AEditVakExecute() {}
void TPuntenForm::ADeleteVakExecute() {}
void TPuntenForm::AAddIngaveToetsExecute() {}
void TPuntenForm::AAddTotaalToetsExecute() {}
void TPuntenForm::AEditToetsExecute() {}
void TPuntenForm::ADeleteToetsExecute() {}
void TPuntenForm::AIngavePuntenExecute() {}
void TPuntenForm::ACopyIngaveToetsExecute() {}
void TPuntenForm::AImportToetsenExecute() {}
void TPuntenForm::AUploadPuntenExecute() {}
void TPuntenForm::APrintExecute() {}
void TPuntenForm::AExportExecute() {}
void TPuntenForm::AExitExecute() { close(); }
bool TPuntenForm::AddVak() { return false; }
bool TPuntenForm::CanEditPunten(bool) { return CurrentToets() != nullptr; }

}  // namespace notilo
