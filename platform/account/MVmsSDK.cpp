#include "platform/account/MVmsSDK.h"

#include <mutex>

#include "os/base/Log.h"

namespace {

std::mutex& backendMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<MVmsSDKBackend>& installedBackend() {
  static std::shared_ptr<MVmsSDKBackend> backend;
  return backend;
}

// The backend, or nullptr after logging that the operation was ignored.
std::shared_ptr<MVmsSDKBackend> backendFor(const char* operation) {
  auto backend = MVmsSDK::backend();
  if (!backend) os::log(MVmsSDK::kNoBackendLogFormat, operation);
  return backend;
}

}  // namespace

void MVmsSDK::setBackend(std::shared_ptr<MVmsSDKBackend> backend) {
  std::lock_guard<std::mutex> lock(backendMutex());
  installedBackend() = std::move(backend);
}

std::shared_ptr<MVmsSDKBackend> MVmsSDK::backend() {
  std::lock_guard<std::mutex> lock(backendMutex());
  return installedBackend();
}

void MVmsSDK::didFinishLaunching() {
  if (auto backend = backendFor("didFinishLaunching")) backend->didFinishLaunching();
}

void MVmsSDK::loadLoginViewResultSuccess(LoginSuccessBlock success, LoginFailedBlock failed) {
  if (auto backend = backendFor("loadLoginViewResultSuccess")) {
    backend->loadLoginViewResultSuccess(std::move(success), std::move(failed));
  }
}

void MVmsSDK::LoginOut() {
  if (auto backend = backendFor("LoginOut")) backend->LoginOut();
}

void MVmsSDK::SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                        const std::string& roleLevel, const std::string& zoneId,
                                        const std::string& zoneName, const std::string& attach,
                                        RoleReportBlock block) {
  if (auto backend = backendFor("SetUserInfoDataWithRoleId")) {
    backend->SetUserInfoDataWithRoleId(roleId, roleName, roleLevel, zoneId, zoneName, attach,
                                       std::move(block));
  }
}

void MVmsSDK::loadToPayVCWithroleid(const std::string& roleid, const std::string& money,
                                    const std::string& serverid, const std::string& productName,
                                    const std::string& productDesc, const std::string& attach,
                                    PaySuccessBlock success, PayFailedBlock faild) {
  if (auto backend = backendFor("loadToPayVCWithroleid")) {
    backend->loadToPayVCWithroleid(roleid, money, serverid, productName, productDesc, attach,
                                   std::move(success), std::move(faild));
  }
}

bool MVmsSDK::application_openURL_options(os::ui::Application& application, const os::URLPtr& url,
                                          const os::Value& options) {
  auto backend = backendFor("application_openURL_options");
  return backend && backend->application_openURL_options(application, url, options);
}

bool MVmsSDK::application_openURL_sourceApplication_annotation(os::ui::Application& application,
                                                               const os::URLPtr& url,
                                                               const std::string& sourceApplication,
                                                               const os::Value& annotation) {
  auto backend = backendFor("application_openURL_sourceApplication_annotation");
  return backend && backend->application_openURL_sourceApplication_annotation(
                        application, url, sourceApplication, annotation);
}

bool MVmsSDK::application_handleOpenURL(os::ui::Application& application, const os::URLPtr& url) {
  auto backend = backendFor("application_handleOpenURL");
  return backend && backend->application_handleOpenURL(application, url);
}

os::ui::InterfaceOrientationMask MVmsSDK::application_supportedInterfaceOrientationsForWindow(
    os::ui::Application& application, os::ui::Window* window) {
  auto backend = backendFor("application_supportedInterfaceOrientationsForWindow");
  if (!backend) return os::ui::kInterfaceOrientationMaskLandscape;
  return backend->application_supportedInterfaceOrientationsForWindow(application, window);
}
