/*
 * Derives a tooltip for each COM port in a combo box from where the port currently leads. Opening
 * the list or hovering over it recomputes hints through updateHint, which starts a connection
 * attempt for a gateway and shows the state known so far. The attempt ends later in the event
 * loop, stores its answer and renews the hint. State is keyed by item index, so items must keep
 * their positions while an attempt runs.
 */
#include "app/gui/port_list.h"

#include <QEvent>
#include <QTcpSocket>
#include <QTimer>

#include "app/core/port_names.h"
#include "line/line_address.h"

namespace app {
namespace {

/// How long a gateway may take to accept before it counts as silent.
constexpr int kGatewayAnswerMs = 2000;

}  // namespace

PortList::PortList(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &PortList::showChosenHint);
}

void PortList::updateHints(bool askGateways) {
    for (int index = 0; index < count(); ++index) updateHint(index, askGateways);
    showChosenHint();
}

void PortList::showPopup() {
    updateHints(true);
    QComboBox::showPopup();
}

bool PortList::event(QEvent* event) {
    // The hint of the port chosen, as it is now, before the tooltip shows it.
    if (event->type() == QEvent::ToolTip && currentIndex() >= 0) {
        updateHint(currentIndex(), true);
        showChosenHint();
    }
    return QComboBox::event(event);
}

void PortList::updateHint(int index, bool askGateway) {
    const int number = comNumber(itemText(index).toStdString());
    // Items without a positive COM number keep whatever tooltip they have.
    if (number <= 0) return;
    const PortTarget target = portTarget(number);
    std::string hint;
    if (target.gateway) {
        // An attempt under way is not doubled; a finished one is repeated, so the answer stays
        // current.
        if (askGateway && !asking_.contains(index)) this->askGateway(index, target);
        const GatewayState& state = gateways_[index];
        hint = gatewayHint(target, state.answer, state.why);
    } else {
        // Drops an old answer, so a port that later leads to a gateway again starts as NotAsked.
        gateways_.erase(index);
        hint = deviceHint(target);
    }
    setItemData(index, QString::fromStdString(hint), Qt::ToolTipRole);
}

void PortList::askGateway(int index, const PortTarget& target) {
    line::LineAddress address;
    std::string error;
    if (!line::parseLineAddress(target.address, address, error)) {
        gateways_[index] = {GatewayAnswer::Failed, error};
        return;
    }
    asking_[index] = true;
    gateways_[index] = {GatewayAnswer::Asking, {}};
    // Only a connection is made: nothing is sent, so no meter and no converter is disturbed.
    auto* socket = new QTcpSocket(this);
    // Success, error and timeout all end here; the first erases the asking_ entry, which turns
    // later ones away.
    auto finish = [this, socket, index](GatewayAnswer answer, const std::string& why) {
        if (!asking_.contains(index)) return;  // answered already
        asking_.erase(index);
        gateways_[index] = {answer, why};
        socket->abort();
        socket->deleteLater();
        // Passing false matters: true would start a new attempt after every answer, without end.
        updateHint(index, false);
        showChosenHint();
    };
    connect(socket, &QTcpSocket::connected, this,
            [finish] { finish(GatewayAnswer::Accepted, {}); });
    connect(socket, &QTcpSocket::errorOccurred, this, [finish, socket] {
        finish(GatewayAnswer::Failed, socket->errorString().toStdString());
    });
    // With the socket as context, the timer dies with it. 2000 ms gives "2" in the text.
    QTimer::singleShot(kGatewayAnswerMs, socket, [finish] {
        finish(GatewayAnswer::Failed,
               "在 " + std::to_string(kGatewayAnswerMs / 1000) + " 秒内没有接受连接");
    });
    socket->connectToHost(QString::fromStdString(address.endpoint.host),
                          static_cast<quint16>(address.endpoint.port));
}

void PortList::showChosenHint() {
    setToolTip(currentIndex() >= 0 ? itemData(currentIndex(), Qt::ToolTipRole).toString()
                                   : QString());
}

}  // namespace app
