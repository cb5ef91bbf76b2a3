/*
 * Keeps one process-wide factory in a function-local static, built on first use whatever the
 * start-up order, and makes a StompTransport whenever that factory is empty.
 */
#include "net/parlo_transport.h"

#include "net/stomp_transport.h"

namespace parlo {

namespace {

TransportFactory& installedFactory() {
  static TransportFactory factory;
  return factory;
}

}  // namespace

TransportFactory setTransportFactory(TransportFactory factory) {
  TransportFactory previous = std::move(installedFactory());
  installedFactory() = std::move(factory);
  return previous;
}

std::unique_ptr<Transport> createTransport() {
  if (installedFactory()) return installedFactory()();
  return std::make_unique<StompTransport>();
}

}  // namespace parlo
