#pragma once

#include <QComboBox>
#include <map>
#include <string>

#include "app/core/port_target.h"

namespace app {

/// The port list (control 1000): the template's COM names, each with a hint as its tooltip
/// that says what it maps to and whether that device or gateway is there; the closed list's
/// tooltip is the hint of the port chosen. The items themselves stay as the template has
/// them. Devices are looked at whenever the list opens or a tooltip is asked for; gateways
/// are then tried with a connection, whose answer arrives later.
class PortList : public QComboBox {
    Q_OBJECT

  public:
    explicit PortList(QWidget* parent = nullptr);

    /// Renews every item's hint; with `askGateways`, tries each gateway not being tried yet.
    void updateHints(bool askGateways);
    /// True while a gateway is being tried.
    bool askingGateways() const { return !asking_.empty(); }

    void showPopup() override;

  protected:
    bool event(QEvent* event) override;

  private:
    struct GatewayState {
        GatewayAnswer answer = GatewayAnswer::NotAsked;
        std::string why;
    };

    void updateHint(int index, bool askGateway);
    void askGateway(int index, const PortTarget& target);
    void showChosenHint();

    /// The last answer of each gateway's port, by item index.
    std::map<int, GatewayState> gateways_;
    /// Item indexes whose gateway is being tried.
    std::map<int, bool> asking_;
};

}  // namespace app
