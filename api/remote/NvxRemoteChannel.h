#pragma once
// INvxRemoteChannel: one request out, one whole answer back. The pipe client
// is the channel of the product; tests put a recording channel in its place to
// see the exact bytes of each request.

#include "foundation/hvUtils.h"

class INvxRemoteChannel {
public:
  virtual ~INvxRemoteChannel() = default;

  virtual bool Connected() const = 0;
  // Sends the stream's whole content and puts the answer into it (position 0,
  // size its length). ENvxRemoteUnavailable or ENvxRemoteMalformed on failure,
  // after which the channel is closed.
  virtual void Exchange(ThvMemoryStream& Message) = 0;
  virtual void Close() = 0;
};
