#!/usr/bin/env python3
"""Simulator of the trip-monitoring SOAP service (interface ISMP), for trying the binding
without the real service. Standard library only.

Serves SOAP 1.1 over HTTP (or HTTPS with --tls-cert/--tls-key) on loopback. Every POST is a
call: the operation is the first element of the SOAP body; the request is decoded against this
simulator's own copy of the service's types (elements in order and in their namespaces; an
unknown element, a value of the wrong type or a misplaced namespace is answered with a SOAP
fault "Client"), and the reply is built from the same types with every field set to a value
derived from the field's name and position (lists of two items, nested objects filled in).

How a call is answered is chosen by --mode, or per call by the first path segment of the
address the client posts to (http://127.0.0.1:PORT/fault/ISMP answers a fault):
  normal       the full reply described above (default)
  sparse       a reply with only TransacaoOk = true
  fault        HTTP 500 with a SOAP fault
  http-error   HTTP 503 with an HTML page
  slow         the normal reply after --delay-ms milliseconds (default 5000)
  truncated    the normal reply's headers and half of its body, then the connection closes
  cut-xml      a reply whose XML document stops half-way (its length is announced correctly)

Request log (also appended as JSON lines to --log FILE):
  GET    /requests   JSON array: {"operation", "path", "soap_action", "mode", "body" (as
                     received), "request" (decoded parts), "reply" (the reply's values) or "fault"}
  DELETE /requests   clears it

  --write-schema DIR writes an XML Schema of the types and operations (one file per namespace,
                     and ismp.xsd importing them all with a SOAP envelope schema) and exits.

On start one line is written to standard output and flushed:
  ismp_sim ready port=<port> scheme=<http|https>
"""

import argparse
import json
import os
import ssl
import sys
import threading
import time
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
XSI = "http://www.w3.org/2001/XMLSchema-instance"
MODES = ("normal", "sparse", "fault", "http-error", "slow", "truncated", "cut-xml")
SCALARS = ("string", "int16", "int32", "int64", "uint8", "boolean", "double", "dateTime", "decimal")

# The service's types by model namespace: (name, base, "Field:type ..."), fields in wire order.
TYPE_TABLE = [
    ('ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP', [
        ('PreSMPModeloIntegracao', 'BaseModeloIntegracao', 'CNPJEmbarcador:string CNPJTransportadora:string DataInicioViagem:dateTime DocumentoControle:string IdTipoOperacao:int16 Motoristas:PreSMPMotoristaModeloIntegracao[] NomeRota:string Observacao:string Pontos:PreSMPPontoModeloIntegracao[] Rastreadores:PreSMPRastreadorModeloIntegracao[] Veiculos:PreSMPVeiculoModeloIntegracao[]'),
        ('PreSMPVeiculoModeloIntegracao', 'BaseModeloIntegracao', 'ANTT:string Altura:int32 AnoFabricacao:int16 AnoModelo:int16 Autonomo:boolean Capacidade:int32 Chassi:string Emblemado:boolean EmitenteCNPJ:string Frota:string IdCor:int16 IdPerfil:int16 IdTipoClassificacao:int16 IdTipoCombustivel:int16 IdTipoFaturamento:uint8 Largura:int32 Marca:string Modelo:string Observacao:string Placa:string Profundidade:int32 Renavam:string TipoVeiculo:string'),
        ('PreSMPPontoCargaModeloIntegracao', 'BaseModeloIntegracao', 'CNPJRemetente:string Projeto:string TipoCarga:string ValorCarga:decimal'),
        ('PreSMPRastreadorModeloIntegracao', 'BaseModeloIntegracao', 'EmitenteCNPJ:string EquipamentoMovel:boolean IdFabricante:int32 IdTipoComunicacao:uint8 Numero:string'),
        ('PreSMPPontoModeloIntegracao', 'BaseModeloIntegracao', 'Apelido:string ApelidoRota:string CEP:string CNPJ:string Cargas:PreSMPPontoCargaModeloIntegracao[] Cidade:string CodigoIBGECidade:int32 Coordenadas:Coordenada[] Endereco:string Estado:string IdTipoPontoSMP:uint8 Identificador:string JanelaFinal:dateTime JanelaInicial:dateTime NomeRota:string Pais:string PrevisaoChegada:dateTime Raio:int32 Telefone:string TempoPermanencia:int32'),
        ('PreSMPMotoristaModeloIntegracao', 'BaseModeloIntegracao', 'IdTipoDocumento:int16 IdTipoMotorista:int16 Nome:string NumeroDocumento:string Sobrenome:string'),
    ]),
    ('ApisulLog.Modelo.Retorno', [
        ('RetornoModelo', None, 'MensagensErro:RetornoMensagem[] TransacaoOk:boolean'),
        ('RetornoMensagemModelo', 'RetornoModelo', 'MensagensAviso:RetornoMensagem[] MensagensSucesso:RetornoMensagem[]'),
        ('RetornoMensagem', None, 'Codigo:int32 Mensagem:string'),
    ]),
    ('ApisulLog.Modelo.Filtro.SMPPlanoViagem', [
        ('FiltroBuscaSMPPlanoViagem', None, 'AnoSMP:int16 NumeroSMP:int32'),
    ]),
    ('ApisulLog.Integracao.Modelo.Chamada', [
        ('BuscaSMPPlanoViagemModeloIntegracao', None, 'BuscaSMPPlanoViagem:FiltroBuscaSMPPlanoViagem[]'),
        ('CancelaSMPModeloIntegracao', None, 'AnoSMP:int16 NumeroSMP:int32'),
        ('BuscaTiposCargaModeloIntegracao', None, 'TipoCarga:string'),
        ('BuscaTipoCargaModeloIntegracao', None, 'TipoCarga:string'),
        ('BuscaSMPModeloIntegracao', None, 'AnoSMP:int16 IdSMP:int64 NumeroSMP:int32'),
        ('FinalizaSMPModeloIntegracao', None, 'AnoSMP:int16 NumeroSMP:int32'),
    ]),
    ('ApisulLog.Integracao.Modelo.Retorno', [
        ('RetornoBuscaTipoCarga', 'RetornoModelo', 'TipoCarga:TipoCargaModeloIntegracao'),
        ('RetornoBuscaSMP', 'RetornoModelo', 'SMP:SMPModeloIntegracao'),
        ('RetornoCancelaSMP', 'RetornoModelo', 'SMPCancelada:boolean'),
        ('RetornoAtualizaPreSMPCarregamento', 'RetornoMensagemModelo', 'AnoSMP:int16 NumeroSMP:int32'),
        ('RetornoFinalizaSMP', 'RetornoModelo', 'SMPFinalizada:boolean'),
        ('RetornoInsereSMP', 'RetornoMensagemModelo', 'AnoSMP:int16 IdSMP:int64 NumeroSMP:int32'),
        ('RetornoReprogramaSMP', 'RetornoMensagemModelo', 'AnoSMP:int16 IdSMP:int64 NumeroSMP:int32'),
        ('RetornoInserePontoSMP', 'RetornoMensagemModelo', ''),
        ('RetornoBuscaTiposCarga', 'RetornoModelo', 'TiposCarga:TipoCargaModeloIntegracao[]'),
        ('RetornoBuscaSMPPlanoViagem', 'RetornoModelo', 'ListaSMPPlanoViagem:SMPPlanoViagemModeloIntegracao[]'),
        ('RetornoBuscaListaSMP', 'RetornoModelo', 'ListaResumidaSMPs:SMPResumidaModeloIntegracao[]'),
    ]),
    ('ApisulLog.Negocio.Integracao.Modelo.Retorno', [
        ('RetornoInserePreSMP', 'RetornoMensagemModelo', 'AnoSMP:int16 NumeroSMP:int32'),
    ]),
    ('ApisulLog.Integracao.Modelo', [
        ('BaseModeloIntegracao', None, ''),
        ('SMPModeloIntegracao', 'BaseModeloIntegracao', 'AnoSMP:int16 CNPJEmbarcador:string CNPJTransportadora:string DataInicioViagem:dateTime DocumentoControle:string IdEmitenteEmbarcador:int32 IdEmitenteTransportadora:int32 IdRota:int32 IdSMP:int64 IdTipoOperacao:int16 Manifesto:string Motoristas:MotoristaModeloIntegracao[] NomeRota:string NomeSolicitante:string NumeroSMP:int32 Observacao:string Pontos:SMPPontoModeloIntegracao[] Rastreadores:RastreadorModeloIntegracao[] Status:string Veiculos:VeiculoModeloIntegracao[]'),
        ('SMPResumidaModeloIntegracao', None, 'CNPJTransportadora:string DataInicioViagem:dateTime DocumentoControle:string Frota:string NumeroSMP:int32 Placa:string Status:string'),
        ('SMPPlanoViagemModeloIntegracao', None, 'AnoSMP:int16 DescricaoRota:string DocumentoControle:string Embarcador:string LocalizacaoDestino:string LocalizacaoOrigem:string Motoristas:MotoristaModeloIntegracao[] NumeroSMP:int32 ObservacaoSMP:string OrientacoesGerais:string Pontos:SMPPontoModeloIntegracao[] PontosInteresse:SMPPlanoViagemPontoInteresseModeloIntegracao[] PrevisaoChegada:dateTime PrevisaoInicio:dateTime TipoOperacao:string Transportador:string Veiculos:VeiculoModeloIntegracao[]'),
        ('SMPPlanoViagemPontoInteresseModeloIntegracao', None, 'Cidade:string Endereco:string Identificador:string Tipo:string UF:string'),
        ('SMPPontoModeloIntegracao', 'BaseModeloIntegracao', 'Apelido:string ApelidoRota:string CEP:string CNPJ:string Cargas:SMPPontoCargaModeloIntegracao[] Cidade:string CodigoIBGECidade:int32 Coordenadas:Coordenada[] Documentos:SMPPontoDocumentoSMPModeloIntegracao[] Endereco:string Estado:string IdPontoGeografico:int32 IdSMPPonto:int64 IdTipoPontoSMP:uint8 Identificador:string JanelaFinal:dateTime JanelaInicial:dateTime NomeRota:string Pais:string PrevisaoChegada:dateTime Raio:int32 Telefone:string TempoPermanencia:int32'),
        ('SMPPontoReprogramacaoModeloIntegracao', 'SMPPontoModeloIntegracao', 'StatusPonto:int32'),
        ('SMPPontoCargaModeloIntegracao', 'BaseModeloIntegracao', 'CNPJRemetente:string IdEmitente:int32 IdProjeto:int32 IdSMPPonto:int64 IdTipoCarga:int32 Projeto:string TipoCarga:string ValorCarga:decimal'),
        ('SMPPontoDocumentoSMPModeloIntegracao', 'BaseModeloIntegracao', 'Documento:string IdTipoDocumentoSMP:uint8 ListDocumentoSMP:SMPPontoDocumentoSMPModeloIntegracao[] Valor:decimal'),
        ('PreSMPCarregamentoModeloIntegracao', 'BaseModeloIntegracao', 'AnoSMP:int16 CNPJEmbarcador:string CNPJTransportadora:string DataInicioCarregamento:dateTime DocumentoControle:string IdTipoOperacao:int16 NumeroSMP:int32 Pontos:SMPPontoModeloIntegracao[] Veiculos:VeiculoModeloIntegracao[]'),
        ('ReprogramaSMPModeloIntegracao', 'BaseModeloIntegracao', 'AnoSMP:int16 NomeRota:string NumeroSMP:int32 Pontos:SMPPontoReprogramacaoModeloIntegracao[]'),
        ('MotoristaModeloIntegracao', 'BaseModeloIntegracao', 'Ativo:boolean DataInclusao:dateTime IdMotorista:int32 IdPais:int32 IdTipoDocumento:int16 IdTipoMotorista:int16 Nome:string NumeroDocumento:string Sobrenome:string'),
        ('VeiculoModeloIntegracao', 'BaseModeloIntegracao', 'ANTT:string Altura:int32 AnoFabricacao:int16 AnoModelo:int16 Autonomo:boolean Capacidade:int32 Chassi:string Emblemado:boolean EmitenteCNPJ:string Frota:string IdCor:int16 IdPerfil:int16 IdTipoClassificacao:int16 IdTipoCombustivel:int16 IdTipoFaturamento:uint8 IdVeiculo:int32 Largura:int32 Marca:string Modelo:string Observacao:string Placa:string Profundidade:int32 Rastreadores:RastreadorModeloIntegracao[] Renavam:string TipoVeiculo:string VelocidadeMedia:int16'),
        ('RastreadorModeloIntegracao', 'BaseModeloIntegracao', 'EmitenteCNPJ:string EquipamentoMovel:boolean IdFabricante:int32 IdRastreador:int32 IdTipoComunicacao:uint8 Numero:string'),
        ('TipoCargaModeloIntegracao', None, 'IdTipoCarga:int32 TipoCarga:string'),
        ('Coordenada', None, 'Latitude:double Longitude:double'),
    ]),
]

# Operations in slot order: (name, [(part, type)] after the token, reply type).
OPERATIONS = [
    ("InsereSMP", [("smp", "SMPModeloIntegracao")], "RetornoInsereSMP"),
    ("BuscaSMP", [("buscaSMPModeloIntegracao", "BuscaSMPModeloIntegracao")], "RetornoBuscaSMP"),
    ("BuscaListaSMP", [], "RetornoBuscaListaSMP"),
    ("CancelaSMP", [("cancelaSMPModeloIntegracao", "CancelaSMPModeloIntegracao")], "RetornoCancelaSMP"),
    ("InserePontoSMP", [("listPontoSMP", "SMPPontoModeloIntegracao[]"), ("idSMP", "int64")], "RetornoInserePontoSMP"),
    ("FinalizaSMP", [("finalizaSMPModeloIntegracao", "FinalizaSMPModeloIntegracao")], "RetornoFinalizaSMP"),
    ("BuscaTiposCarga", [("buscaTiposCargaModeloIntegracao", "BuscaTiposCargaModeloIntegracao")], "RetornoBuscaTiposCarga"),
    ("BuscaTipoCarga", [("buscaTipoCargaModeloIntegracao", "BuscaTipoCargaModeloIntegracao")], "RetornoBuscaTipoCarga"),
    ("BuscaSMPPlanoViagem", [("buscaSMPPlanoViagem", "BuscaSMPPlanoViagemModeloIntegracao")], "RetornoBuscaSMPPlanoViagem"),
    ("AtualizaPreSMPCarregamento", [("preSMPModeloIntegracao", "PreSMPCarregamentoModeloIntegracao")],
     "RetornoAtualizaPreSMPCarregamento"),
    ("ReprogramaSMP", [("reprogramacaoModeloIntegracao", "ReprogramaSMPModeloIntegracao")], "RetornoReprogramaSMP"),
    ("InserePreSMP", [("preSMP", "PreSMPModeloIntegracao")], "RetornoInserePreSMP"),
]


class Type:
    def __init__(self, name, model_ns, base, fields):
        self.name, self.model_ns, self.base_name = name, model_ns, base
        self.own = [tuple(f.split(":")) for f in fields.split()]


TYPES = {}
for _ns, _types in TYPE_TABLE:
    for _name, _base, _fields in _types:
        TYPES[_name] = Type(_name, _ns, _base, _fields)


class Binding:
    def __init__(self, target_ns, dc_prefix):
        self.tns = target_ns
        self.prefix = dc_prefix

    def ns(self, type_name):
        return self.prefix + TYPES[type_name].model_ns

    def fields(self, type_name):
        """All fields, the base's first: (name, type, namespace of the declaring type)."""
        t = TYPES[type_name]
        out = self.fields(t.base_name) if t.base_name else []
        return out + [(n, ft, self.ns(type_name)) for n, ft in t.own]

    def part_ns(self, ptype):
        base = ptype.rstrip("[]")
        return self.ns(base) if base in TYPES else self.tns


# ---- values ------------------------------------------------------------------------------

class Filler:
    """Values derived from the field's name and a running counter, so every reply differs
    from field to field and exercises the awkward corners of each XML type."""

    def __init__(self):
        self.n = 0

    def scalar(self, ftype, name):
        self.n += 1
        n = self.n
        if ftype == "string":
            return "%s %d ção <&> \"'" % (name, n)
        if ftype == "int16":
            return -32768 + n if n % 3 == 0 else 1000 + n
        if ftype == "int32":
            return -2147483648 + n if n % 4 == 0 else 70000 + n
        if ftype == "int64":
            return str(9007199254740993 + n)   # beyond a double's exact integers
        if ftype == "uint8":
            return 200 + n % 56
        if ftype == "boolean":
            return n % 2 == 0
        if ftype == "double":
            return -23.5505199 - n / 1024.0
        if ftype == "dateTime":
            zone = ["-03:00", "Z", "+05:30"][n % 3]
            return "2026-03-%02dT08:30:15.1234567%s" % (1 + n % 28, zone)
        if ftype == "decimal":
            return "-1234567890123.4567890%02d" % (n % 100)   # more digits than a double holds
        raise ValueError(ftype)

    def obj(self, binding, type_name, depth=0):
        out = {}
        for name, ftype, _ in binding.fields(type_name):
            base = ftype.rstrip("[]")
            if ftype.endswith("[]"):
                # A type that lists itself stops after two levels.
                items = 0 if depth >= 2 else 2
                out[name] = [self.obj(binding, base, depth + 1) for _ in range(items)]
            elif base in TYPES:
                out[name] = self.obj(binding, base, depth + 1)
            else:
                out[name] = self.scalar(ftype, name)
        return out


def lexical(ftype, value):
    if ftype == "boolean":
        return "true" if value else "false"
    if ftype == "double":
        return repr(float(value))
    return str(value)


def parse_scalar(ftype, text, where):
    t = (text or "")
    if ftype == "string":
        return t
    t = t.strip()
    try:
        if ftype in ("int16", "int32", "uint8"):
            v = int(t)
            lo, hi = {"int16": (-32768, 32767), "int32": (-2**31, 2**31 - 1), "uint8": (0, 255)}[ftype]
            if not lo <= v <= hi:
                raise ValueError
            return v
        if ftype == "int64":
            v = int(t)
            if not -2**63 <= v < 2**63:
                raise ValueError
            return str(v)
        if ftype == "boolean":
            return {"true": True, "1": True, "false": False, "0": False}[t]
        if ftype == "double":
            return {"INF": float("inf"), "-INF": float("-inf")}.get(t) if t in ("INF", "-INF") else float(t)
        if ftype in ("dateTime", "decimal"):
            if not t:
                raise ValueError
            return t
    except (ValueError, KeyError):
        pass
    raise Fault("%s: \"%s\" is not a valid %s" % (where, t[:40], ftype))


# ---- XML ---------------------------------------------------------------------------------

class Fault(Exception):
    pass


def qn(ns, name):
    return "{%s}%s" % (ns, name)


def decode_object(binding, type_name, elem, where):
    fields = binding.fields(type_name)
    out = {}
    last = -1
    for child in elem:
        ns, _, local = child.tag[1:].partition("}") if child.tag.startswith("{") else ("", "", child.tag)
        index = next((i for i, f in enumerate(fields) if f[0] == local), None)
        if index is None:
            raise Fault("%s: unknown element <%s>" % (where, local))
        name, ftype, fns = fields[index]
        if ns != fns:
            raise Fault("%s/%s: namespace \"%s\", expected \"%s\"" % (where, name, ns, fns))
        if index <= last:
            raise Fault("%s/%s: out of order or repeated" % (where, name))
        last = index
        out[name] = decode_value(binding, ftype, child, "%s/%s" % (where, name))
    return out


def decode_value(binding, ftype, elem, where):
    base = ftype.rstrip("[]")
    if ftype.endswith("[]"):
        items = []
        for item in elem:
            if item.tag != qn(binding.ns(base), base):
                raise Fault("%s: item <%s>, expected <%s> in \"%s\"" % (where, item.tag, base, binding.ns(base)))
            items.append(decode_object(binding, base, item, where))
        return items
    if base in TYPES:
        return decode_object(binding, base, elem, where)
    if len(elem):
        raise Fault("%s: element inside a %s value" % (where, ftype))
    return parse_scalar(ftype, elem.text, where)


def encode_object(binding, type_name, values, out):
    for name, ftype, fns in binding.fields(type_name):
        if name in values:
            encode_value(binding, name, ftype, fns, values[name], out)


def encode_value(binding, name, ftype, ns, value, out):
    base = ftype.rstrip("[]")
    out.append('<%s xmlns="%s">' % (name, ns))
    if ftype.endswith("[]"):
        for item in value:
            out.append('<%s xmlns="%s">' % (base, binding.ns(base)))
            encode_object(binding, base, item, out)
            out.append("</%s>" % base)
    elif base in TYPES:
        encode_object(binding, base, value, out)
    else:
        out.append(escape(lexical(ftype, value), {'"': "&quot;"}))
    out.append("</%s>" % name)


def envelope(inner):
    return ('<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="%s"><s:Body>%s</s:Body></s:Envelope>'
            % (SOAP_ENV, inner)).encode("utf-8")


def fault_envelope(code, text):
    return envelope("<s:Fault><faultcode>s:%s</faultcode><faultstring xml:lang=\"pt-BR\">%s</faultstring>"
                    "</s:Fault>" % (code, escape(text)))


def decode_request(binding, body):
    if b"<!DOCTYPE" in body or b"<!ENTITY" in body:
        raise Fault("document type declarations are not accepted")
    try:
        root = ET.fromstring(body)
    except ET.ParseError as e:
        raise Fault("malformed request: %s" % e)
    if root.tag != qn(SOAP_ENV, "Envelope"):
        raise Fault("not a SOAP 1.1 envelope")
    body_elem = root.find(qn(SOAP_ENV, "Body"))
    if body_elem is None or len(body_elem) != 1:
        raise Fault("the body must hold exactly one operation")
    call = body_elem[0]
    op = next((o for o in OPERATIONS if call.tag == qn(binding.tns, o[0])), None)
    if op is None:
        raise Fault("unknown operation %s" % call.tag)
    name, parts, reply_type = op
    expected = [("token", "int32")] + parts
    decoded = {}
    last = -1
    for child in call:
        index = next((i for i, p in enumerate(expected) if child.tag == qn(binding.part_ns(p[1]), p[0])), None)
        if index is None or index <= last:
            raise Fault("%s: unexpected or misplaced part %s" % (name, child.tag))
        last = index
        pname, ptype = expected[index]
        decoded[pname] = decode_value(binding, ptype, child, pname)
    return name, reply_type, decoded


# ---- XML Schema --------------------------------------------------------------------------

XS_TYPES = {"string": "xs:string", "int16": "xs:short", "int32": "xs:int", "int64": "xs:long",
            "uint8": "xs:unsignedByte", "boolean": "xs:boolean", "double": "xs:double",
            "dateTime": "xs:dateTime", "decimal": "xs:decimal"}


def write_schema(binding, folder):
    os.makedirs(folder, exist_ok=True)
    model_nss = []
    for ns, _ in TYPE_TABLE:
        if ns not in model_nss:
            model_nss.append(ns)
    files = {ns: "ns%d.xsd" % (i + 1) for i, ns in enumerate(model_nss)}
    prefixes = {binding.prefix + ns: "m%d" % (i + 1) for i, ns in enumerate(model_nss)}
    lists = {}
    for t in TYPES.values():
        for _, ft in t.own:
            if ft.endswith("[]"):
                lists[ft[:-2]] = True
    for p in OPERATIONS:
        for _, pt in p[1]:
            if pt.endswith("[]"):
                lists[pt[:-2]] = True
    # Global elements of the parts and results, by the namespace they are declared in.
    part_elems = {}
    for name, parts, reply in OPERATIONS:
        for pname, ptype in parts:
            if ptype.rstrip("[]") in TYPES:
                part_elems.setdefault(binding.part_ns(ptype), []).append((pname, ptype))
        part_elems.setdefault(binding.ns(reply), []).append((name + "Result", reply))

    def head(target, imports):
        out = ['<?xml version="1.0" encoding="utf-8"?>',
               '<!-- The trip-monitoring service types as the simulator tools/ismp_sim.py speaks them. -->',
               '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="%s"' % target,
               '           elementFormDefault="qualified"']
        for full, prefix in prefixes.items():
            out.append('           xmlns:%s="%s"' % (prefix, full))
        out[-1] += ">"
        for full in imports:
            model = full[len(binding.prefix):] if full.startswith(binding.prefix) else None
            loc = files[model] if model in files else "tns.xsd"
            out.append('  <xs:import namespace="%s" schemaLocation="%s"/>' % (full, loc))
        return out

    def type_ref(ftype):
        base = ftype.rstrip("[]")
        if ftype.endswith("[]"):
            return "%s:ArrayOf%s" % (prefixes[binding.ns(base)], base)
        if base in TYPES:
            return "%s:%s" % (prefixes[binding.ns(base)], base)
        return XS_TYPES[base]

    for model in model_nss:
        full = binding.prefix + model
        others = [binding.prefix + m for m in model_nss if m != model]
        out = head(full, others)
        for name, t in TYPES.items():
            if t.model_ns != model:
                continue
            seq = ['      <xs:element name="%s" type="%s" minOccurs="0"%s/>'
                   % (f, type_ref(ft), ' nillable="true"' if ft.rstrip("[]") in TYPES or ft == "string" else "")
                   for f, ft in t.own]
            body = ["    <xs:sequence>"] + seq + ["    </xs:sequence>"]
            out.append('  <xs:complexType name="%s">' % name)
            if t.base_name:
                out.append('    <xs:complexContent><xs:extension base="%s">' % type_ref(t.base_name))
                out += ["  " + line for line in body]
                out.append("    </xs:extension></xs:complexContent>")
            else:
                out += body
            out.append("  </xs:complexType>")
            out.append('  <xs:element name="%s" type="%s" nillable="true"/>' % (name, type_ref(name)))
            if name in lists:
                out.append('  <xs:complexType name="ArrayOf%s"><xs:sequence>' % name)
                out.append('    <xs:element name="%s" type="%s" minOccurs="0" maxOccurs="unbounded" nillable="true"/>'
                           % (name, type_ref(name)))
                out.append("  </xs:sequence></xs:complexType>")
        for ename, etype in part_elems.get(full, []):
            out.append('  <xs:element name="%s" type="%s" nillable="true"/>' % (ename, type_ref(etype)))
        out.append("</xs:schema>")
        with open(os.path.join(folder, files[model]), "w", encoding="utf-8") as f:
            f.write("\n".join(out) + "\n")

    out = head(binding.tns, list(prefixes))
    out[2] = out[2].replace("<xs:schema", '<xs:schema xmlns:tns="%s"' % binding.tns)
    for name, parts, reply in OPERATIONS:
        out.append('  <xs:element name="%s"><xs:complexType><xs:sequence>' % name)
        out.append('    <xs:element name="token" type="xs:int" minOccurs="0"/>')
        for pname, ptype in parts:
            if ptype.rstrip("[]") in TYPES:
                out.append('    <xs:element ref="%s:%s" minOccurs="0"/>' % (prefixes[binding.part_ns(ptype)], pname))
            else:
                out.append('    <xs:element name="%s" type="%s" minOccurs="0"/>' % (pname, XS_TYPES[ptype]))
        out.append("  </xs:sequence></xs:complexType></xs:element>")
        out.append('  <xs:element name="%sResponse"><xs:complexType><xs:sequence>' % name)
        out.append('    <xs:element ref="%s:%sResult" minOccurs="0"/>' % (prefixes[binding.ns(reply)], name))
        out.append("  </xs:sequence></xs:complexType></xs:element>")
    out.append("</xs:schema>")
    with open(os.path.join(folder, "tns.xsd"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")

    with open(os.path.join(folder, "soapenv.xsd"), "w", encoding="utf-8") as f:
        f.write('''<?xml version="1.0" encoding="utf-8"?>
<!-- The part of the SOAP 1.1 envelope a call uses; the body's content is validated strictly. -->
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="%s"
           xmlns:s="%s" elementFormDefault="qualified">
  <xs:element name="Envelope"><xs:complexType><xs:sequence>
    <xs:element name="Header" minOccurs="0"><xs:complexType><xs:sequence>
      <xs:any namespace="##any" processContents="lax" minOccurs="0" maxOccurs="unbounded"/>
    </xs:sequence></xs:complexType></xs:element>
    <xs:element name="Body"><xs:complexType><xs:sequence>
      <xs:any namespace="##other" processContents="strict" minOccurs="1" maxOccurs="1"/>
    </xs:sequence></xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>
''' % (SOAP_ENV, SOAP_ENV))
    with open(os.path.join(folder, "ismp.xsd"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n'
                '<!-- Validates a whole request or reply envelope with xmllint (option schema). -->\n'
                '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">\n'
                '  <xs:import namespace="%s" schemaLocation="soapenv.xsd"/>\n'
                '  <xs:import namespace="%s" schemaLocation="tns.xsd"/>\n' % (SOAP_ENV, binding.tns)
                + "".join('  <xs:import namespace="%s" schemaLocation="%s"/>\n' % (binding.prefix + m, files[m])
                          for m in model_nss)
                + "</xs:schema>\n")


# ---- server ------------------------------------------------------------------------------

class State:
    def __init__(self, args):
        self.lock = threading.Lock()
        self.log = []
        self.args = args
        self.binding = Binding(args.target_ns, args.dc_prefix)

    def record(self, entry):
        with self.lock:
            self.log.append(entry)
            if self.args.log:
                with open(self.args.log, "a", encoding="utf-8") as f:
                    f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def make_handler(state):
    binding = state.binding

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def send(self, status, body, content_type="text/xml; charset=utf-8", cut=False):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            if cut:
                self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body[: len(body) // 2] if cut else body)
            self.wfile.flush()
            if cut:
                self.close_connection = True

        def do_GET(self):
            if self.path.rstrip("/") == "/requests":
                with state.lock:
                    body = json.dumps(state.log, ensure_ascii=False).encode("utf-8")
                return self.send(200, body, "application/json; charset=utf-8")
            self.send(404, b"not found", "text/plain")

        def do_DELETE(self):
            if self.path.rstrip("/") == "/requests":
                with state.lock:
                    state.log.clear()
                return self.send(200, b"[]", "application/json")
            self.send(404, b"not found", "text/plain")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length > state.args.max_request_bytes:
                return self.send(413, b"request too large", "text/plain")
            body = self.rfile.read(length)
            first = self.path.strip("/").split("/", 1)[0]
            mode = first if first in MODES else state.args.mode
            entry = dict(path=self.path, soap_action=self.headers.get("SOAPAction"), mode=mode,
                         content_type=self.headers.get("Content-Type"), body=body.decode("utf-8", "replace"))
            try:
                op, reply_type, decoded = decode_request(binding, body)
            except Fault as e:
                entry.update(operation=None, fault=str(e))
                state.record(entry)
                return self.send(500, fault_envelope("Client", str(e)))
            entry.update(operation=op, request=decoded)
            expected_action = '"%sISMP/%s"' % (binding.tns, op)
            if entry["soap_action"] != expected_action:
                entry["fault"] = "SOAPAction %s, expected %s" % (entry["soap_action"], expected_action)
                state.record(entry)
                return self.send(500, fault_envelope("Client", entry["fault"]))
            if mode == "fault":
                entry["fault"] = "Token inválido ou expirado."
                state.record(entry)
                return self.send(500, fault_envelope("Client", entry["fault"]))
            if mode == "http-error":
                state.record(entry)
                return self.send(503, b"<html><body>Service Unavailable</body></html>", "text/html")
            reply = {"TransacaoOk": True} if mode == "sparse" else Filler().obj(binding, reply_type)
            entry["reply"] = reply
            out = []
            encode_object(binding, reply_type, reply, out)
            inner = '<%sResponse xmlns="%s"><%sResult xmlns="%s">%s</%sResult></%sResponse>' % (
                op, binding.tns, op, binding.ns(reply_type), "".join(out), op, op)
            data = envelope(inner)
            state.record(entry)
            if mode == "slow":
                time.sleep(state.args.delay_ms / 1000.0)
            if mode == "cut-xml":
                data = data[: len(data) // 2]
            self.send(200, data, cut=(mode == "truncated"))

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=0, help="port (0 = any free port)")
    parser.add_argument("--mode", choices=MODES, default="normal", help="answer of calls whose path names no mode")
    parser.add_argument("--delay-ms", type=int, default=5000, help="delay of the slow mode")
    parser.add_argument("--log", help="append each call as a JSON line to this file")
    parser.add_argument("--target-ns", default="http://tempuri.org/", help="the service's target namespace")
    parser.add_argument("--dc-prefix", default="http://schemas.datacontract.org/2004/07/",
                        help="prefix of the data-contract namespaces")
    parser.add_argument("--max-request-bytes", type=int, default=16 << 20)
    parser.add_argument("--tls-cert", help="PEM certificate: serve HTTPS")
    parser.add_argument("--tls-key", help="PEM private key of --tls-cert")
    parser.add_argument("--write-schema", metavar="DIR", help="write the XML Schema files to DIR and exit")
    args = parser.parse_args()
    if args.write_schema:
        write_schema(Binding(args.target_ns, args.dc_prefix), args.write_schema)
        return
    state = State(args)
    server = ThreadingHTTPServer((args.host, args.port), make_handler(state))
    server.daemon_threads = True
    scheme = "http"
    if args.tls_cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
        scheme = "https"
    print("ismp_sim ready port=%d scheme=%s" % (server.server_address[1], scheme), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
