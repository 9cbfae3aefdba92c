#!/usr/bin/python3
"""A stand-in for NetworkManager and systemd-resolved on a private bus.

Exports the objects and properties the network sources read, with the values
of a JSON file. With --hang, every call is accepted and never answered, like
a service that is stuck. Prints "ready" once both names are owned.
"""
import argparse
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NM = "org.freedesktop.NetworkManager"
NM_PATH = "/org/freedesktop/NetworkManager"
RESOLVED = "org.freedesktop.resolve1"
PROPS = "org.freedesktop.DBus.Properties"


class Exported(dbus.service.Object):
    """An object with properties per interface and optional methods."""

    def __init__(self, bus, path, props, hang):
        super().__init__(bus, path)
        self.props = props  # interface -> name -> dbus value
        self.hang = hang
        self.methods = {}

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v",
                         async_callbacks=("reply", "error"))
    def Get(self, iface, name, reply, error):
        if self.hang:
            return
        try:
            reply(self.props[iface][name])
        except KeyError:
            error(dbus.exceptions.DBusException(
                "No such property " + name, name="org.freedesktop.DBus.Error.UnknownProperty"))

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return dbus.Dictionary(self.props.get(iface, {}), signature="sv")


class Manager(Exported):
    @dbus.service.method(NM, in_signature="", out_signature="ao", async_callbacks=("reply", "error"))
    def GetDevices(self, reply, error):
        if not self.hang:
            reply(dbus.Array(self.devices, signature="o"))


class Wireless(Exported):
    @dbus.service.method(NM + ".Device.Wireless", in_signature="", out_signature="ao",
                         async_callbacks=("reply", "error"))
    def GetAllAccessPoints(self, reply, error):
        if not self.hang:
            reply(dbus.Array(self.aps, signature="o"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("--hang", action="store_true")
    args = ap.parse_args()
    data = json.load(open(args.data, encoding="utf-8"))

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()  # DBUS_SYSTEM_BUS_ADDRESS names the private bus
    keep = []
    nm = data["networkmanager"]
    manager = Manager(bus, NM_PATH, {NM: {"State": dbus.UInt32(nm["State"]),
                                          "Connectivity": dbus.UInt32(nm["Connectivity"])}}, args.hang)
    manager.devices = []
    keep.append(manager)
    for i, d in enumerate(nm["devices"], start=1):
        path = NM_PATH + "/Devices/%d" % i
        manager.devices.append(dbus.ObjectPath(path))
        dev = {"Interface": dbus.String(d["Interface"]), "DeviceType": dbus.UInt32(d["DeviceType"]),
               "Dhcp4Config": dbus.ObjectPath("/"), "Dhcp6Config": dbus.ObjectPath("/"),
               "ActiveConnection": dbus.ObjectPath("/")}
        for family in ("DHCP4Config", "DHCP6Config"):
            prop = "Dhcp" + family[4:]
            if d.get(prop):
                cpath = NM_PATH + "/%s/%d" % (family, i)
                dev[prop] = dbus.ObjectPath(cpath)
                options = dbus.Dictionary({k: dbus.String(v, variant_level=1) for k, v in d[prop].items()},
                                          signature="sv")
                keep.append(Exported(bus, cpath, {NM + "." + family: {"Options": options}}, args.hang))
        if d.get("ActiveConnection"):
            apath = NM_PATH + "/ActiveConnection/%d" % i
            dev["ActiveConnection"] = dbus.ObjectPath(apath)
            keep.append(Exported(bus, apath, {NM + ".Connection.Active": {"Id": dbus.String(
                d["ActiveConnection"]["Id"])}}, args.hang))
        props = {NM + ".Device": dev}
        aps = []
        for j, a in enumerate(d.get("AccessPoints", []), start=1):
            ppath = NM_PATH + "/AccessPoint/%d%02d" % (i, j)
            aps.append(dbus.ObjectPath(ppath))
            keep.append(Exported(bus, ppath, {NM + ".AccessPoint": {
                "Ssid": dbus.ByteArray(a["Ssid"].encode("utf-8")),
                "Flags": dbus.UInt32(a["Flags"]), "WpaFlags": dbus.UInt32(a["WpaFlags"]),
                "RsnFlags": dbus.UInt32(a["RsnFlags"]), "Frequency": dbus.UInt32(a["Frequency"]),
                "HwAddress": dbus.String(a["HwAddress"]), "Mode": dbus.UInt32(a["Mode"]),
                "MaxBitrate": dbus.UInt32(a["MaxBitrate"]), "Strength": dbus.Byte(a["Strength"])}}, args.hang))
        if d["DeviceType"] == 2:
            active = aps[d["ActiveAccessPoint"] - 1] if d.get("ActiveAccessPoint") else dbus.ObjectPath("/")
            props[NM + ".Device.Wireless"] = {"ActiveAccessPoint": active}
            obj = Wireless(bus, path, props, args.hang)
            obj.aps = aps
        else:
            obj = Exported(bus, path, props, args.hang)
        keep.append(obj)

    res = data["resolved"]
    dns = dbus.Array([dbus.Struct((dbus.Int32(i), dbus.Int32(f), dbus.ByteArray(bytes(b))), signature="iiay")
                      for i, f, b in res["DNS"]], signature="(iiay)")
    domains = dbus.Array([dbus.Struct((dbus.Int32(i), dbus.String(n), dbus.Boolean(r)), signature="isb")
                          for i, n, r in res["Domains"]], signature="(isb)")
    keep.append(Exported(bus, "/org/freedesktop/resolve1",
                         {RESOLVED + ".Manager": {"DNS": dns, "Domains": domains}}, args.hang))

    names = [dbus.service.BusName(NM, bus), dbus.service.BusName(RESOLVED, bus)]
    print("ready", flush=True)
    try:
        GLib.MainLoop().run()
    finally:
        del names, keep


if __name__ == "__main__":
    sys.exit(main())
