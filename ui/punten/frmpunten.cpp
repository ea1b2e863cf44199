#include "ui/punten/frmpunten.h"

#include <QCloseEvent>

#include "core/mdlnotilo.h"
#include "server/commwebsite.h"
#include "ui/binding/listmediators.h"
#include "ui/binding/tabcontrolmediator.h"
#include "ui/common/actions.h"

namespace notilo {

class TPuntenGridMediator : public TtiObject {};

TPuntenForm::TPuntenForm(QWidget* owner) : QWidget(owner, Qt::Window) {}
TPuntenForm::~TPuntenForm() = default;
void TPuntenForm::CloseNotilo() {}
TVak* TPuntenForm::CurrentVak() const { return nullptr; }
TBaseToets* TPuntenForm::CurrentToets() const { return nullptr; }
void TPuntenForm::LoadGroep(TGroep*) {}
void TPuntenForm::ReadGroepData(TGroep*) {}
void TPuntenForm::ShowGroep(TGroep*) {}
void TPuntenForm::SelectVak(TVak*, bool) {}
void TPuntenForm::ImportVakken(TGroep*) {}
void TPuntenForm::ShowSelectedGroep() {}
void TPuntenForm::RecreateGridMediator() {}
TGroep* TPuntenForm::SelectedGroep() const { return nullptr; }
void TPuntenForm::SelectGroep(TGroep*) {}
void TPuntenForm::UpdateFilterButtons() {}
void TPuntenForm::UpdateShowHide() {}
void TPuntenForm::SBShowHideClick() {}
std::string TPuntenForm::GridHint(int, int) const { return ""; }
int TPuntenForm::FilterImageIndex(const QToolButton*) const { return 0; }
void TPuntenForm::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }
void TPuntenForm::showEvent(QShowEvent* event) { QWidget::showEvent(event); }
void TPuntenForm::hideEvent(QHideEvent* event) { QWidget::hideEvent(event); }
bool TPuntenForm::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

TPuntenForm* ShowPuntenForm(QWidget*) { return nullptr; }
TPuntenForm* PuntenForm() { return nullptr; }

}  // namespace notilo
