/* A very small reparenting window manager for pictures taken on a virtual display (see
 * tools/xvfb-shot): every top-level window gets a frame with a title bar that shows its
 * title, the window last mapped or clicked gets the focus and a dark title bar, and a
 * window's own requests to move or resize are granted. Nothing else: no moving by the
 * mouse, no stacking rules, no icons. A developer tool; the program never needs it.
 *
 * Build: cc -O2 -o kvwm tools/kvwm.c -lX11       Run: DISPLAY=:N ./kvwm
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kTitle = 22, kBorder = 3, kMaxClients = 256 };

typedef struct {
    Window client, frame;
} SClient;

static Display* g_display;
static SClient g_clients[kMaxClients];
static int g_count;
static Window g_focused;
static Atom g_netName, g_utf8;

static SClient* FindClient(Window w) {
    for (int i = 0; i < g_count; ++i)
        if (g_clients[i].client == w || g_clients[i].frame == w) return &g_clients[i];
    return NULL;
}

static int IgnoreErrors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

static void Title(Window client, char* out, size_t size) {
    out[0] = 0;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(g_display, client, g_netName, 0, 256, False, g_utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        snprintf(out, size, "%s", (char*)data);
        XFree(data);
        return;
    }
    char* name = NULL;
    if (XFetchName(g_display, client, &name) && name) {
        snprintf(out, size, "%s", name);
        XFree(name);
    }
}

static void DrawFrame(SClient* c) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(g_display, c->frame, &a)) return;
    const int screen = DefaultScreen(g_display);
    const int focused = c->client == g_focused;
    GC gc = XCreateGC(g_display, c->frame, 0, NULL);
    XSetForeground(g_display, gc, focused ? 0x2B4C7E : 0xA0A0A0);
    XFillRectangle(g_display, c->frame, gc, 0, 0, (unsigned)a.width, kTitle);
    XSetForeground(g_display, gc, focused ? WhitePixel(g_display, screen) : BlackPixel(g_display, screen));
    char title[512];
    Title(c->client, title, sizeof title);
    XDrawString(g_display, c->frame, gc, 8, 16, title, (int)strlen(title));
    XFreeGC(g_display, gc);
}

static void Focus(Window client) {
    Window previous = g_focused;
    g_focused = client;
    XSetInputFocus(g_display, client, RevertToPointerRoot, CurrentTime);
    SClient* c = FindClient(client);
    if (c) XRaiseWindow(g_display, c->frame);
    SClient* old = previous ? FindClient(previous) : NULL;
    if (old) DrawFrame(old);
    if (c) DrawFrame(c);
}

static void Manage(Window client) {
    if (FindClient(client) || g_count == kMaxClients) return;
    XWindowAttributes a;
    if (!XGetWindowAttributes(g_display, client, &a) || a.override_redirect) return;
    const int screen = DefaultScreen(g_display);
    // A window placed at the origin is shown whole, its title bar on the screen.
    const int y = a.y < kTitle ? kTitle : a.y;
    Window frame = XCreateSimpleWindow(g_display, RootWindow(g_display, screen), a.x, y - kTitle,
                                       (unsigned)a.width + 2 * kBorder, (unsigned)a.height + kTitle + kBorder,
                                       0, 0, 0x707070);
    XSelectInput(g_display, frame,
                 SubstructureRedirectMask | SubstructureNotifyMask | ExposureMask | ButtonPressMask);
    XSelectInput(g_display, client, PropertyChangeMask);
    XAddToSaveSet(g_display, client);
    XReparentWindow(g_display, client, frame, kBorder, kTitle);
    g_clients[g_count].client = client;
    g_clients[g_count].frame = frame;
    ++g_count;
    XMapWindow(g_display, frame);
    XMapWindow(g_display, client);
    XGrabButton(g_display, AnyButton, AnyModifier, client, False, ButtonPressMask, GrabModeSync,
                GrabModeAsync, None, None);
    Focus(client);
}

static void Unmanage(Window client) {
    for (int i = 0; i < g_count; ++i) {
        if (g_clients[i].client != client) continue;
        XDestroyWindow(g_display, g_clients[i].frame);
        g_clients[i] = g_clients[--g_count];
        if (g_focused == client) g_focused = 0;
        return;
    }
}

int main(void) {
    g_display = XOpenDisplay(NULL);
    if (!g_display) {
        fprintf(stderr, "kvwm: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(g_display);
    g_netName = XInternAtom(g_display, "_NET_WM_NAME", False);
    g_utf8 = XInternAtom(g_display, "UTF8_STRING", False);
    XSelectInput(g_display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(g_display, False);
    XSetErrorHandler(IgnoreErrors);
    printf("kvwm: running\n");
    fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(g_display, &e);
        switch (e.type) {
        case MapRequest:
            Manage(e.xmaprequest.window);
            break;
        case ConfigureRequest: {
            XConfigureRequestEvent* r = &e.xconfigurerequest;
            SClient* c = FindClient(r->window);
            XWindowChanges changes = {r->x, r->y, r->width, r->height, r->border_width, r->above, r->detail};
            if (c && c->client == r->window) {
                XWindowAttributes a;
                XGetWindowAttributes(g_display, c->frame, &a);
                XWindowChanges frame = {
                    r->value_mask & CWX ? r->x : a.x,
                    r->value_mask & CWY ? r->y - kTitle : a.y,
                    (r->value_mask & CWWidth ? r->width : a.width - 2 * kBorder) + 2 * kBorder,
                    (r->value_mask & CWHeight ? r->height : a.height - kTitle - kBorder) + kTitle + kBorder,
                    0,
                    None,
                    Above};
                if (frame.y < 0) frame.y = 0;
                XConfigureWindow(g_display, c->frame, CWX | CWY | CWWidth | CWHeight, &frame);
                changes.x = kBorder;
                changes.y = kTitle;
                XConfigureWindow(g_display, r->window, (unsigned)r->value_mask & ~(CWStackMode | CWSibling),
                                 &changes);
                DrawFrame(c);
            } else {
                XConfigureWindow(g_display, r->window, (unsigned)r->value_mask, &changes);
            }
            break;
        }
        case UnmapNotify:
            if (e.xunmap.event != root) {
                SClient* c = FindClient(e.xunmap.window);
                if (c && c->client == e.xunmap.window) XUnmapWindow(g_display, c->frame);
            }
            break;
        case MapNotify: {
            SClient* c = FindClient(e.xmap.window);
            if (c && c->client == e.xmap.window) XMapWindow(g_display, c->frame);
            break;
        }
        case DestroyNotify:
            Unmanage(e.xdestroywindow.window);
            break;
        case Expose:
            if (e.xexpose.count == 0) {
                SClient* c = FindClient(e.xexpose.window);
                if (c) DrawFrame(c);
            }
            break;
        case PropertyNotify: {
            SClient* c = FindClient(e.xproperty.window);
            if (c) DrawFrame(c);
            break;
        }
        case ButtonPress: {
            SClient* c = FindClient(e.xbutton.window);
            if (c) Focus(c->client);
            XAllowEvents(g_display, ReplayPointer, CurrentTime);
            break;
        }
        default:
            break;
        }
    }
}
