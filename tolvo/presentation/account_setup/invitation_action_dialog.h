#pragma once

#include <QString>

#include <cstdint>

#include "presentation/bloc/organization/invitation_bloc.h"
#include "presentation/widgets/dialogs.h"

class QLabel;

namespace tolvo {

class ButtonWidget;

struct InvitationActionInputs {
    std::int64_t invitationId = 0;
    QString organizationName;
    QString role;  // as the backend names it
    QString inviter;
};

// "Administrator", "Member" or "Owner" for the backend's role names (any letter case); any
// other role shown as it is.
QString invitationRoleName(const QString& role);

// One invitation to join an organization, accepted or rejected through the invitation state
// holder; it closes once that holder reports the outcome for this invitation.
class InvitationActionDialog : public ContentDialog {
public:
    InvitationActionDialog(InvitationBloc& invitations, InvitationActionInputs inputs, QWidget* parent);
    using ContentDialog::show;
    static void show(QWidget* context, InvitationBloc& invitations, InvitationActionInputs inputs);

    ButtonWidget* acceptButton() const { return accept_; }
    ButtonWidget* rejectButton() const { return reject_; }
    QWidget* closeButton() const { return titleBar_->closeButton(); }
    QString roleText() const;
    QString explanationText() const;
    std::optional<QString> errorText() const;

private:
    void onState();

    InvitationBloc& invitations_;
    InvitationActionInputs inputs_;
    DialogTitleBar* titleBar_;
    QLabel* role_ = nullptr;
    QLabel* explanation_ = nullptr;
    QWidget* errorBox_ = nullptr;
    QLabel* error_ = nullptr;
    ButtonWidget* reject_ = nullptr;
    ButtonWidget* accept_ = nullptr;
};

}  // namespace tolvo
