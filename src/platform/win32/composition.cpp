// The flyout's two drawing paths.
//
// Composed on the GPU (this file): the window is made with
// WS_EX_NOREDIRECTIONBITMAP, so the system keeps no bitmap of its own for
// it; a D3D11 device (hardware, else WARP) renders, a DXGI swap chain made
// for composition with premultiplied alpha holds the frame, a Direct2D 1.1
// device context draws the toolkit's commands into its back buffer, and a
// DirectComposition target and visual put the swap chain in the window.
// What is transparent in the frame shows the system backdrop behind the
// window (the glass). Device loss (D2DERR_RECREATE_TARGET from EndDraw,
// DXGI_ERROR_DEVICE_REMOVED or _RESET from Present or ResizeBuffers) makes
// new devices and a new swap chain, shown through the same visual, and the
// frame is drawn again. Leaves out: DirectComposition animations and
// effects, more than one visual, waitable swap chains (a frame presents
// with a sync interval of 1), HDR and colour formats other than 8-bit BGRA.
//
// The window render target (d2d_target.cpp, forWindow): an
// ID2D1HwndRenderTarget on an ordinary window, the path taken wherever any
// step above fails (no d3d11 hardware or WARP device, no DirectComposition,
// as under Wine). The choice is made once per window from what succeeded:
// the failure is kept as the path's reason and not reported. Leaves out:
// the system backdrop (requestBackdrop answers opaque there, the panel draws its
// opaque look); what lies outside the window's rounded region is not drawn.
//
// dcomp.dll and d3d11.dll are loaded by name from the system directory on
// first use; every HRESULT is checked.
#include "platform/win32/composition.h"

#include <d2d1_1.h>
#include <d3d11.h>
#include <dcomp.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <algorithm>

#include "base/strings.h"
#include "platform/win32/system_function.h"

namespace platform::win32 {

using Microsoft::WRL::ComPtr;

namespace {

base::Error failed(const char* step, HRESULT hr) {
  return base::errorf("platform: composition: %s failed (0x%08lx)", step, static_cast<unsigned long>(hr));
}

using CreateDComp = HRESULT WINAPI(IDXGIDevice*, REFIID, void**);
using CreateD3D11 = HRESULT WINAPI(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT, UINT,
                                   ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);

}  // namespace

bool deviceLost(HRESULT hr) {
  return hr == HRESULT(D2DERR_RECREATE_TARGET) || hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET;
}

struct Composition::Parts {
  ComPtr<ID2D1Factory1> factory;
  ComPtr<IDCompositionDevice> dcomp;
  ComPtr<IDCompositionTarget> target;
  ComPtr<IDCompositionVisual> visual;
  // Made again after a device loss.
  ComPtr<ID3D11Device> d3d;
  ComPtr<IDXGIDevice> dxgi;
  ComPtr<IDXGIFactory2> dxgiFactory;
  ComPtr<ID2D1Device> d2d;
  ComPtr<ID2D1DeviceContext> context;
  ComPtr<IDXGISwapChain1> swapChain;
  ComPtr<ID2D1Bitmap1> bitmap;
  int width = 1, height = 1;
  float dpi = 96;
};

Composition::Composition() : parts_(std::make_unique<Parts>()) {}
Composition::~Composition() = default;

base::Result<std::unique_ptr<Composition>> Composition::prepare(ID2D1Factory* factory) {
  std::unique_ptr<Composition> c(new Composition());
  Parts& p = *c->parts_;
  HRESULT hr = factory->QueryInterface(IID_PPV_ARGS(&p.factory));
  if (FAILED(hr)) return failed("ID2D1Factory1", hr);
  // First, as the cheapest to find missing: it needs no device (the swap
  // chain is the visual's content, no DirectComposition surface is made).
  static CreateDComp* createDComp = systemFunction<CreateDComp>(L"dcomp.dll", "DCompositionCreateDevice");
  if (!createDComp) return failed("loading DCompositionCreateDevice", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
  hr = createDComp(nullptr, IID_PPV_ARGS(&p.dcomp));
  if (FAILED(hr)) return failed("DCompositionCreateDevice", hr);
  TRY_ERR(c->makeDevices());
  return c;
}

base::Error Composition::makeDevices() {
  Parts& p = *parts_;
  static CreateD3D11* createD3D11 = systemFunction<CreateD3D11>(L"d3d11.dll", "D3D11CreateDevice");
  if (!createD3D11) return failed("loading D3D11CreateDevice", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
  // Direct2D needs BGRA surfaces; WARP stands in where there is no hardware.
  HRESULT hr = E_FAIL;
  for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
    p.d3d.Reset();
    hr = createD3D11(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION, &p.d3d,
                     nullptr, nullptr);
    if (SUCCEEDED(hr)) break;
  }
  if (FAILED(hr)) return failed("D3D11CreateDevice (hardware and WARP)", hr);
  if (FAILED(hr = p.d3d.As(&p.dxgi))) return failed("IDXGIDevice", hr);
  ComPtr<IDXGIAdapter> adapter;
  if (FAILED(hr = p.dxgi->GetAdapter(&adapter))) return failed("IDXGIDevice::GetAdapter", hr);
  if (FAILED(hr = adapter->GetParent(IID_PPV_ARGS(&p.dxgiFactory)))) return failed("IDXGIFactory2", hr);
  if (FAILED(hr = p.factory->CreateDevice(p.dxgi.Get(), &p.d2d))) return failed("ID2D1Factory1::CreateDevice", hr);
  if (FAILED(hr = p.d2d->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &p.context)))
    return failed("ID2D1Device::CreateDeviceContext", hr);
  return {};
}

base::Error Composition::makeSwapChain() {
  Parts& p = *parts_;
  DXGI_SWAP_CHAIN_DESC1 desc{};
  desc.Width = UINT(p.width);
  desc.Height = UINT(p.height);
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 2;
  desc.Scaling = DXGI_SCALING_STRETCH;  // the only scaling composition swap chains take
  desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  desc.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED;
  p.swapChain.Reset();
  HRESULT hr = p.dxgiFactory->CreateSwapChainForComposition(p.dxgi.Get(), &desc, nullptr, &p.swapChain);
  if (FAILED(hr)) return failed("CreateSwapChainForComposition", hr);
  return bindTarget();
}

base::Error Composition::bindTarget() {
  Parts& p = *parts_;
  ComPtr<IDXGISurface> surface;
  HRESULT hr = p.swapChain->GetBuffer(0, IID_PPV_ARGS(&surface));
  if (FAILED(hr)) return failed("IDXGISwapChain1::GetBuffer", hr);
  const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), p.dpi, p.dpi);
  p.bitmap.Reset();
  hr = p.context->CreateBitmapFromDxgiSurface(surface.Get(), &props, &p.bitmap);
  if (FAILED(hr)) return failed("CreateBitmapFromDxgiSurface", hr);
  p.context->SetTarget(p.bitmap.Get());
  p.context->SetDpi(p.dpi, p.dpi);
  return {};
}

base::Error Composition::attach(HWND hwnd, int width, int height, float dpi) {
  Parts& p = *parts_;
  p.width = std::max(1, width);
  p.height = std::max(1, height);
  p.dpi = dpi;
  TRY_ERR(makeSwapChain());
  HRESULT hr = p.dcomp->CreateTargetForHwnd(hwnd, TRUE, &p.target);
  if (FAILED(hr)) return failed("CreateTargetForHwnd", hr);
  if (FAILED(hr = p.dcomp->CreateVisual(&p.visual))) return failed("CreateVisual", hr);
  if (FAILED(hr = p.visual->SetContent(p.swapChain.Get()))) return failed("IDCompositionVisual::SetContent", hr);
  if (FAILED(hr = p.target->SetRoot(p.visual.Get()))) return failed("IDCompositionTarget::SetRoot", hr);
  if (FAILED(hr = p.dcomp->Commit())) return failed("IDCompositionDevice::Commit", hr);
  return {};
}

ID2D1DeviceContext* Composition::context() { return parts_->context.Get(); }

void Composition::setDpi(float dpi) {
  parts_->dpi = dpi;
  if (parts_->context) parts_->context->SetDpi(dpi, dpi);
}

HRESULT Composition::present() {
  if (!parts_->swapChain) return E_POINTER;
  return parts_->swapChain->Present(1, 0);
}

HRESULT Composition::resize(int width, int height) {
  Parts& p = *parts_;
  p.width = std::max(1, width);
  p.height = std::max(1, height);
  if (!p.swapChain) return E_POINTER;
  // The swap chain's buffers must have no outstanding references.
  p.context->SetTarget(nullptr);
  p.bitmap.Reset();
  HRESULT hr = p.swapChain->ResizeBuffers(0, UINT(p.width), UINT(p.height), DXGI_FORMAT_UNKNOWN, 0);
  if (FAILED(hr)) return hr;
  if (bindTarget().failed()) return E_FAIL;
  return S_OK;
}

base::Error Composition::rebuild() {
  Parts& p = *parts_;
  if (p.context) p.context->SetTarget(nullptr);
  p.bitmap.Reset();
  p.swapChain.Reset();
  p.context.Reset();
  p.d2d.Reset();
  p.dxgiFactory.Reset();
  p.dxgi.Reset();
  p.d3d.Reset();
  TRY_ERR(makeDevices());
  TRY_ERR(makeSwapChain());
  if (!p.visual) return {};
  HRESULT hr = p.visual->SetContent(p.swapChain.Get());
  if (FAILED(hr)) return failed("IDCompositionVisual::SetContent", hr);
  if (FAILED(hr = p.dcomp->Commit())) return failed("IDCompositionDevice::Commit", hr);
  return {};
}

}  // namespace platform::win32
