// The REST connection through the station's proxy: requests go to the proxy, with the proxy's account when one is
// set (and the installation key for the server), and the answer is the server's.
#include <gtest/gtest.h>

#include <thread>

#include "ClientCoreTestSupport.h"
#include "RestEnvelope.h"
#include "UnitClientModuleVusk.h"

TEST(RestProxy, CallsGoThroughTheProxyWithItsAccount) {
  struct Case {
    std::string Username, Password, Authorization;
  };
  for (const Case& c : {Case{"cabinet", "s3cret:é", "Basic Y2FiaW5ldDpzM2NyZXQ6w6k="}, Case{"", "", ""}}) {
    SCOPED_TRACE(c.Username);
    std::string target, proxyAuthorization, authorization;
    TScriptedServer proxy([&](const THttpRequest& req, THttpAnswer& res) {
      target = req.Target;
      proxyAuthorization = req.Header("Proxy-Authorization");
      authorization = req.Header("Authorization");
      res.SetContent(R"({"result":[2]})", "application/json");
    });
    const int port = proxy.Port;
    {
      TClientModuleVusk module;
      module.DSRestConnection1.Host = "192.0.2.10";  // reached through the proxy only
      module.DSRestConnection1.Port = 45987;
      module.DSRestConnection1.Key = "k3y";
      module.DSRestConnection1.ProxyHost = "127.0.0.1";
      module.DSRestConnection1.ProxyPort = port;
      module.DSRestConnection1.ProxyUsername = c.Username;
      module.DSRestConnection1.ProxyPassword = c.Password;
      EXPECT_EQ(module.ServerMethodsVuskClient().AdvisorType(), 2);
      EXPECT_EQ(target, "http://192.0.2.10:45987" + std::string(RestPathPrefix) + "AdvisorType");
      EXPECT_EQ(proxyAuthorization, c.Authorization);
      EXPECT_EQ(authorization, "Bearer k3y");
    }  // the client closes its connection, so that the proxy stops at once
  }
}
