#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "gm/gm_number_text.h"
#include "net/rigcast_wire.h"

// A renderer on this machine, on the ports the wire fixes (UDP 127.0.0.1:15100, TCP
// 127.0.0.1:15102): it decodes the packets and commands it receives, keeps the last value of
// every bone and actor, and sends replies. Single-threaded: pump() takes what has arrived.
class RigcastTestPeer {
 public:
  struct Pose {
    float rotation[4] = {0, 0, 0, 0};
    float position[3] = {0, 0, 0};
  };

  RigcastTestPeer() {
    _udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    ::setsockopt(_udp, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // Room for a whole run of frames between pumps.
    const int buffer = 4 << 20;
    ::setsockopt(_udp, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    _ready = bindTo(_udp, 15100) && bindTo(_listen, 15102) && ::listen(_listen, 4) == 0;
  }
  ~RigcastTestPeer() {
    closeClient();
    ::close(_udp);
    ::close(_listen);
  }
  bool ready() const { return _ready; }

  // Accepts a waiting connection and reads everything that has arrived.
  void pump() {
    pollfd incoming{_listen, POLLIN, 0};
    if (_client < 0 && ::poll(&incoming, 1, 0) > 0) _client = ::accept(_listen, nullptr, nullptr);
    char buffer[70000];
    for (;;) {
      const ssize_t n = ::recv(_udp, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (n <= 0) break;
      takePacket(rigcast_wire::decode(std::string(buffer, size_t(n))));
    }
    while (_client >= 0) {
      const ssize_t n = ::recv(_client, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (n <= 0) break;
      _text.append(buffer, size_t(n));
      std::string rest;
      for (const std::string& command : rigcast_wire::splitCommands(_text, &rest))
        takeCommand(command);
      _text = rest;
    }
  }
  // Pumps until the predicate holds or about a second has passed.
  template <class Predicate>
  bool pumpUntil(Predicate done) {
    for (int i = 0; i < 200; ++i) {
      pump();
      if (done()) return true;
      ::usleep(5000);
    }
    return false;
  }
  bool reply(const std::string& text) {
    return _client >= 0 &&
           ::send(_client, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
  }
  void closeClient() {
    if (_client >= 0) ::close(_client);
    _client = -1;
  }
  bool connected() const { return _client >= 0; }

  std::vector<std::string> commands;
  std::vector<rigcast_wire::Packet> packets;
  // By actor id: bone name to id, and the last value per bone id.
  std::map<int, std::map<std::string, int>> boneIds;
  std::map<int, std::map<int, Pose>> poses;
  std::map<int, std::vector<float>> actorPositions, actorRotations;

 private:
  static bool bindTo(int fd, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  void takePacket(const rigcast_wire::Packet& packet) {
    packets.push_back(packet);
    for (const auto& entry : packet.entries) {
      Pose& pose = poses[packet.character][entry.id];
      if (packet.type == 16)
        for (int i = 0; i < 4; ++i) pose.rotation[i] = entry.values[i];
      if (packet.type == 17)
        for (int i = 0; i < 3; ++i) pose.position[i] = entry.values[i];
    }
  }
  void takeCommand(const std::string& command) {
    commands.push_back(command);
    const auto f = rigcast_wire::fields(command);
    if (f[0] == "SetBoneId" && f.size() == 4) boneIds[std::stoi(f[1])][f[2]] = std::stoi(f[3]);
    if ((f[0] == "SetActorPos" && f.size() == 5) || (f[0] == "SetActorRot" && f.size() == 6)) {
      std::vector<float> values;
      for (size_t i = 2; i < f.size(); ++i) values.push_back(float(gm_atof(f[i].c_str())));
      (f[0] == "SetActorPos" ? actorPositions : actorRotations)[std::stoi(f[1])] = values;
    }
  }

  int _udp = -1;
  int _listen = -1;
  int _client = -1;
  bool _ready = false;
  std::string _text;
};
