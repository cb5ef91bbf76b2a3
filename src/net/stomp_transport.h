#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "net/parlo_transport.h"
#include "net/stomp_frame.h"

namespace parlo {

// STOMP 1.2 over a TCP socket, with one reader thread that takes every frame the broker sends
// and calls the subscriptions' consumers. Connecting and the broker's CONNECTED answer time out
// after 3 s; a send that cannot be written within 2 s closes the connection, since a frame
// written in part cannot be taken back. Messages are sent without content-length, so a broker
// hands them to its other clients as text messages.
class AVATERA_API StompTransport : public Transport {
 public:
  StompTransport() = default;
  ~StompTransport() override;
  StompTransport(const StompTransport&) = delete;
  StompTransport& operator=(const StompTransport&) = delete;

  bool connect(const std::string& server, const std::string& port, const std::string& login,
               const std::string& passcode, std::string& error) override;
  bool isOpen() const override { return _open.load(); }
  bool send(const std::string& topic, const std::string& body,
            const std::vector<std::pair<std::string, std::string>>& properties,
            std::string& error) override;
  int subscribe(const std::string& topic, const std::string& selector,
                TransportConsumer* consumer, std::string& error) override;
  bool unsubscribe(int id) override;
  void close() override;
  void takeFaults(std::vector<std::string>& faults) override;
  bool hasFaults() const override { return _hasFaults.load(); }

  // The headers a broker adds to every MESSAGE frame; the others are the message's properties.
  static bool isStandardHeader(const std::string& name);
  // A MESSAGE frame as the consumers get it.
  static TransportMessage toMessage(const StompFrame& frame);

 private:
  struct Receipt {
    bool done = false;
    bool failed = false;
    std::string error;
  };

  bool writeFrame(const std::string& frame, std::string& error);
  void readLoop();
  void handleFrame(const StompFrame& frame);
  void addFault(const std::string& fault);
  void lost(const std::string& reason);
  bool waitReceipt(const std::string& id, int milliseconds, std::string& error);

  int _fd = -1;
  std::string _peer;
  std::atomic<bool> _open{false};
  std::atomic<bool> _closing{false};
  std::thread _reader;
  StompFrameParser _parser;
  // Frames read with the CONNECTED answer, for the reader thread to handle first.
  std::vector<StompFrame> _early;

  std::mutex _writeMutex;
  // Held while a consumer runs and while the table changes, so a removed consumer is never
  // called after its removal returned.
  std::recursive_mutex _consumersMutex;
  std::map<int, TransportConsumer*> _consumers;
  int _nextId = 1;

  std::mutex _receiptMutex;
  std::condition_variable _receiptArrived;
  std::map<std::string, Receipt> _receipts;

  mutable std::mutex _faultMutex;
  std::vector<std::string> _faults;
  size_t _faultsDropped = 0;
  std::atomic<bool> _hasFaults{false};
};

}  // namespace parlo
